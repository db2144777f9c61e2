/*
 * Exercises the hash table with small key/value pairs whose keys are chosen to collide. The
 * fixture makes a table of four buckets for each test, and its free function writes the values of
 * released elements to a shared list. The tests read that list to see which elements were freed,
 * in what order and how often.
 */
#include "online/core/bucket_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv2::online {
namespace {

// A key/value pair whose key decides equality and bucket.
struct Pair {
    int key;
    int value;
};

// With four buckets the keys 1, 5 and 9 share bucket 1, 2 goes to bucket 2 and 4 to bucket 0. Keys
// must not be negative, since the remainder would be negative too.
int32_t hashPair(const void* e, int32_t buckets) { return static_cast<const Pair*>(e)->key % buckets; }
int comparePair(const void* a, const void* b) {
    return static_cast<const Pair*>(a)->key - static_cast<const Pair*>(b)->key;
}

// At namespace scope because the free function receives only the element. SetUp empties it so that
// no test sees another's entries.
std::vector<int> freedValues;
void recordFree(void* e) { freedValues.push_back(static_cast<Pair*>(e)->value); }

class BucketTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        freedValues.clear();
        table = BucketTableCreate(sizeof(Pair), 4, hashPair, comparePair, recordFree);
        ASSERT_NE(table, nullptr);
    }
    // Also runs with a null table after a test that destroyed its own, so destroying null must be
    // harmless.
    void TearDown() override { BucketTableDestroy(table); }
    void put(int key, int value) {
        const Pair p{key, value};
        EXPECT_EQ(BucketTablePut(table, &p), 1);
    }
    BucketTable* table = nullptr;
};

TEST_F(BucketTableTest, PutOfAnEqualKeyReplacesAndFreesTheOldElementOnce) {
    put(1, 10);
    put(5, 50);  // same bucket as 1
    put(2, 20);
    EXPECT_EQ(BucketTableCount(table), 3);
    put(5, 51);
    EXPECT_EQ(freedValues, (std::vector<int>{50}));
    EXPECT_EQ(BucketTableCount(table), 3);
    // Only the key takes part in a lookup; the value 0 is filler.
    const Pair key{5, 0};
    auto* found = static_cast<Pair*>(BucketTableFind(table, &key));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, 51);
    // 9 hashes to the bucket of 1 and 5, so the miss is found by comparing along a filled chain.
    const Pair missing{9, 0};
    EXPECT_EQ(BucketTableFind(table, &missing), nullptr);
}

TEST_F(BucketTableTest, RemoveErasesWithTheFreeFunction) {
    put(1, 10);
    put(2, 20);
    // Key 3 has an empty bucket, unlike the second removal of 1.
    const Pair one{1, 0}, three{3, 0};
    EXPECT_EQ(BucketTableRemove(table, &one), 1);
    EXPECT_EQ(BucketTableRemove(table, &one), 0);
    EXPECT_EQ(BucketTableRemove(table, &three), 0);
    EXPECT_EQ(freedValues, (std::vector<int>{10}));
    EXPECT_EQ(BucketTableCount(table), 1);
    BucketTableDestroy(table);
    // Keeps TearDown from destroying the table a second time.
    table = nullptr;
    EXPECT_EQ(freedValues, (std::vector<int>{10, 20}));
    EXPECT_EQ(BucketTableCount(nullptr), 0);
    BucketTablePut(nullptr, &one);  // ignored
}

TEST_F(BucketTableTest, VisitsGoBucketByBucketFromEachChainsEnd) {
    put(1, 10);
    put(5, 50);
    put(9, 90);
    put(2, 20);
    put(4, 40);
    std::vector<int> order;
    BucketTableEach(
        table,
        [](void* e, void* user) { static_cast<std::vector<int>*>(user)->push_back(static_cast<Pair*>(e)->value); },
        &order);
    // Bucket 0 holds 40; bucket 1 was filled with 10, 50, 90 and is read backwards; bucket 2 holds
    // 20.
    EXPECT_EQ(order, (std::vector<int>{40, 90, 50, 10, 20}));

    // Stops at the first element whose value is below 60, in that same order.
    auto* hit = static_cast<Pair*>(BucketTableEachUntil(
        table, [](void* e, void*) { return static_cast<Pair*>(e)->value < 60 ? 0 : 1; }, nullptr));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->value, 40);
    // A callback result of 0 stops the visit. 40 is passed over here, and 90 is the next in order.
    hit = static_cast<Pair*>(BucketTableEachUntil(
        table, [](void* e, void*) { return static_cast<Pair*>(e)->value > 60 ? 0 : 1; }, nullptr));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->value, 90);
    EXPECT_EQ(BucketTableEachUntil(
                  table, [](void*, void*) { return 1; }, nullptr),
              nullptr);
}

TEST(BucketTable, AHashOutOfRangeIsRefused) {
    // The hash returns the bucket count, 4, one past the last valid index 3. Put and find must
    // both refuse it before touching a bucket.
    BucketTable* t = BucketTableCreate(
        sizeof(Pair), 4, [](const void*, int32_t n) { return n; }, comparePair, nullptr);
    const Pair p{1, 1};
    EXPECT_EQ(BucketTablePut(t, &p), 0);
    EXPECT_EQ(BucketTableFind(t, &p), nullptr);
    EXPECT_EQ(BucketTableCount(t), 0);
    BucketTableDestroy(t);
    EXPECT_EQ(BucketTableCreate(sizeof(Pair), 0, hashPair, comparePair, nullptr), nullptr);
    EXPECT_EQ(BucketTableCreate(sizeof(Pair), 4, nullptr, comparePair, nullptr), nullptr);
}

}  // namespace
}  // namespace mv2::online
