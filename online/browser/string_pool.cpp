/*
 * Shares one counted copy of each text among its holders, found through a hash table that ignores
 * letter case. PoolIntern adds a reference or a new entry, PoolRelease takes one away, and
 * PoolDropIfEmpty removes the table itself once no entry is left. The table is a single global
 * without a lock, so calls must not overlap.
 */
#include "online/browser/string_pool.h"

#include "online/core/bucket_table.h"
#include "online/core/memory.h"
#include "online/core/text_copy.h"

#include <strings.h>
#include <cctype>

namespace mv2::online {

namespace {

constexpr int32_t poolBuckets = 500;
constexpr int32_t chainGrowth = 4;

struct PoolEntry {
    char* text;
    int32_t references;
};

BucketTable* pool = nullptr;

int32_t hashEntry(const void* element, int32_t bucketCount) {
    return StringHash(static_cast<const PoolEntry*>(element)->text, bucketCount);
}

int compareEntries(const void* a, const void* b) {
    return strcasecmp(static_cast<const PoolEntry*>(a)->text, static_cast<const PoolEntry*>(b)->text);
}

void freeEntry(void* element) { OnlineFree(static_cast<PoolEntry*>(element)->text); }

}  // namespace

int32_t StringHash(const char* text, int32_t bucketCount) {
    uint32_t h = 0;
    for (const char* c = text; *c; ++c) {
        // With 500 buckets, "ab" gives 97 for the "a", then 98 - 97 * 1664117991 = 1789312219
        // after wrapping, so bucket 219; "AB" gives the same.
        h = static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(*c))) - h * 1664117991u;
    }
    return static_cast<int32_t>(h % static_cast<uint32_t>(bucketCount));
}

const char* PoolIntern(const char* text) {
    if (!text) return nullptr;
    if (!pool)
        pool =
            BucketTableCreateEx(sizeof(PoolEntry), poolBuckets, chainGrowth, &hashEntry, &compareEntries, &freeEntry);
    if (!pool) return nullptr;
    PoolEntry key{const_cast<char*>(text), 0};
    if (auto* found = static_cast<PoolEntry*>(BucketTableFind(pool, &key))) {
        ++found->references;
        return found->text;
    }
    PoolEntry entry{OnlineStrDup(text), 1};
    if (!entry.text) return nullptr;
    if (!BucketTablePut(pool, &entry)) {
        // The table did not take the copy, so it is still this function's to free.
        OnlineFree(entry.text);
        return nullptr;
    }
    return entry.text;
}

void PoolRelease(const char* text) {
    if (!pool || !text) return;
    PoolEntry key{const_cast<char*>(text), 0};
    // Found by its letters, not its address. After the last release the pooled pointer is dead.
    auto* found = static_cast<PoolEntry*>(BucketTableFind(pool, &key));
    if (!found) return;
    if (--found->references <= 0) BucketTableRemove(pool, &key);
}

void PoolDropIfEmpty() {
    if (pool && BucketTableCount(pool) == 0) {
        BucketTableDestroy(pool);
        pool = nullptr;
    }
}

int32_t PoolCount() { return pool ? BucketTableCount(pool) : 0; }

}  // namespace mv2::online
