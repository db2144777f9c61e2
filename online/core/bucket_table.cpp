/*
 * Spreads elements over a fixed number of DynArray chains by hash. Put, Remove and Find first pick
 * the one chain the hash names and then search only that chain with the compare function. The two
 * functions must therefore agree: elements that compare equal need the same hash, or Put would
 * store a second one in another bucket. The number of buckets does not change after creation, so
 * chains get longer as the table fills.
 */
#include "online/core/bucket_table.h"

#include "online/core/memory.h"

namespace mv2::online {

namespace {

// The chain an element belongs in, or null when the hash answers out of range.
DynArray* chainOf(const BucketTable* table, const void* element) {
    if (!table || !element) return nullptr;
    // The hash function has to reduce its value to the bucket count itself. A signed remainder can
    // be negative, as -7 % 4 is -3, and such an index is refused below instead of reading outside
    // the array.
    const int32_t index = table->hash(element, table->bucketCount);
    if (index < 0 || index >= table->bucketCount) return nullptr;
    return table->buckets[index];
}

}  // namespace

BucketTable* BucketTableCreateEx(int32_t elementSize, int32_t bucketCount, int32_t chainGrowthStep,
                                 BucketHashFunction hash, ElementCompareFunction compare,
                                 ElementFreeFunction elementFree) {
    if (bucketCount <= 0 || !hash || !compare) return nullptr;
    auto* table = static_cast<BucketTable*>(OnlineAlloc(sizeof(BucketTable)));
    if (!table) return nullptr;
    size_t bytes = 0;
    // A wrapped product would allocate fewer slots than the loop below fills.
    if (__builtin_mul_overflow(static_cast<size_t>(bucketCount), sizeof(DynArray*), &bytes)) {
        OnlineFree(table);
        return nullptr;
    }
    *table = BucketTable{static_cast<DynArray**>(OnlineAlloc(bytes)), 0, elementFree, hash, compare};
    if (!table->buckets) {
        OnlineFree(table);
        return nullptr;
    }
    // The table's bucketCount starts at 0 and rises with each chain made. If the third chain
    // fails, BucketTableDestroy sees a count of 2 and frees just those two, never an unset slot.
    for (int32_t i = 0; i < bucketCount; ++i) {
        DynArray* chain = DynArrayCreate(elementSize, chainGrowthStep, elementFree);
        if (!chain) {
            BucketTableDestroy(table);
            return nullptr;
        }
        table->buckets[table->bucketCount++] = chain;
    }
    return table;
}

BucketTable* BucketTableCreate(int32_t elementSize, int32_t bucketCount, BucketHashFunction hash,
                               ElementCompareFunction compare, ElementFreeFunction elementFree) {
    return BucketTableCreateEx(elementSize, bucketCount, 4, hash, compare, elementFree);
}

void BucketTableDestroy(BucketTable* table) {
    if (!table) return;
    for (int32_t i = 0; i < table->bucketCount; ++i) DynArrayDestroy(table->buckets[i]);
    OnlineFree(table->buckets);
    OnlineFree(table);
}

int32_t BucketTableCount(const BucketTable* table) {
    if (!table) return 0;
    int32_t total = 0;
    // No running total is kept, so each call visits all buckets.
    for (int32_t i = 0; i < table->bucketCount; ++i) total += DynArrayCount(table->buckets[i]);
    return total;
}

int BucketTablePut(BucketTable* table, const void* element) {
    DynArray* chain = chainOf(table, element);
    if (!chain) return 0;
    const int32_t at = DynArraySearch(chain, element, table->compare, 0, 0);
    if (at < 0) return DynArrayPush(chain, element);
    // The new element takes the index of the equal one, so the chain keeps its length and order.
    DynArrayReplaceAt(chain, element, at);
    return 1;
}

int BucketTableRemove(BucketTable* table, const void* element) {
    DynArray* chain = chainOf(table, element);
    if (!chain) return 0;
    const int32_t at = DynArraySearch(chain, element, table->compare, 0, 0);
    if (at < 0) return 0;
    DynArrayEraseAt(chain, at);
    return 1;
}

void* BucketTableFind(const BucketTable* table, const void* element) {
    DynArray* chain = chainOf(table, element);
    if (!chain) return nullptr;
    const int32_t at = DynArraySearch(chain, element, table->compare, 0, 0);
    // The pointer leads into the chain; changing the key through it would leave the element in a
    // bucket where its new hash no longer finds it.
    return at < 0 ? nullptr : DynArrayAt(chain, at);
}

void BucketTableEach(BucketTable* table, ElementVisitFunction function, void* user) {
    if (!table) return;
    for (int32_t i = 0; i < table->bucketCount; ++i) DynArrayEachBackward(table->buckets[i], function, user);
}

void* BucketTableEachUntil(BucketTable* table, ElementTestFunction function, void* user) {
    if (!table) return nullptr;
    for (int32_t i = 0; i < table->bucketCount; ++i) {
        // A hit ends the walk, so later buckets are not visited.
        if (void* hit = DynArrayFindBackward(table->buckets[i], function, user)) return hit;
    }
    return nullptr;
}

}  // namespace mv2::online
