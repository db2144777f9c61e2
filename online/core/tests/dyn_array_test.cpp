/*
 * Exercises the growable array of raw elements: growth, insertion, search, removal, sorting and
 * visits. Most tests build an array of ints with one helper and copy it out with another to
 * compare contents. Elements are copied in by size, and an optional free function records the
 * values it releases. Two tests swap entries of the global allocation table to force failure or
 * huge sizes, and must put the saved table back before other arrays are used.
 */
#include "online/core/dyn_array.h"

#include "online/core/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mv2::online {
namespace {

// Reads only the int at the start of each element, so it also serves for structs whose first
// member is the value to compare.
int compareInts(const void* a, const void* b) {
    const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Records the value of every element the array frees.
std::vector<int> freed;
// The array passes the address of the stored element, still intact at this point. The list is at
// namespace scope because the function gets no user pointer.
void recordFree(void* element) { freed.push_back(*static_cast<int*>(element)); }

// Goes through the public accessors, so it sees only the elements below the count, not spare
// capacity.
std::vector<int> contents(const DynArray* a) {
    std::vector<int> v;
    for (int32_t i = 0; i < DynArrayCount(a); ++i) v.push_back(*static_cast<int*>(DynArrayAt(a, i)));
    return v;
}

// The caller destroys the array. A growth of 0 selects the default step.
DynArray* arrayOf(std::initializer_list<int> values, int32_t growth = 0, ElementFreeFunction f = nullptr) {
    DynArray* a = DynArrayCreate(sizeof(int), growth, f);
    for (int v : values) DynArrayPush(a, &v);
    return a;
}

class DynArrayTest : public ::testing::Test {
protected:
    void SetUp() override { freed.clear(); }
};

TEST_F(DynArrayTest, GrowthStepZeroMeansEightAndGrowsInSteps) {
    DynArray* a = DynArrayCreate(sizeof(int), 0, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity, 8);
    std::vector<int32_t> capacities;
    for (int i = 0; i < 17; ++i) {
        DynArrayPush(a, &i);
        // Taken after each push, so index 7 is the capacity with eight elements. The ninth push
        // raises it from 8 to 16 and the seventeenth to 24: growth adds the step and does not
        // double.
        capacities.push_back(a->capacity);
    }
    EXPECT_EQ(capacities[7], 8);
    EXPECT_EQ(capacities[8], 16);
    EXPECT_EQ(capacities[15], 16);
    EXPECT_EQ(capacities[16], 24);
    DynArrayDestroy(a);
}

TEST_F(DynArrayTest, InsertAtZeroOfAFullArrayGrowsOnceAndShifts) {
    DynArray* a = arrayOf({1, 2, 3, 4}, 4);
    ASSERT_EQ(a->capacity, 4);
    const int zero = 0;
    EXPECT_EQ(DynArrayInsertAt(a, &zero, 0), 1);
    // One step of 4 on top of the full 4.
    EXPECT_EQ(a->capacity, 8);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3, 4}));
    // Indexes outside 0 .. count are refused, not written.
    EXPECT_EQ(DynArrayInsertAt(a, &zero, 6), 0);
    // With five elements the valid insert positions are 0 to 5, where 5 appends. Reading is
    // stricter: index 5 gives null.
    EXPECT_EQ(DynArrayInsertAt(a, &zero, -1), 0);
    EXPECT_EQ(DynArrayCount(a), 5);
    EXPECT_EQ(DynArrayAt(a, 5), nullptr);
    EXPECT_EQ(DynArrayAt(a, -1), nullptr);
    DynArrayDestroy(a);
}

TEST_F(DynArrayTest, BinarySearchFindsTheFirstEqualAndSortedInsertGoesBeforeIt) {
    DynArray* a = arrayOf({1, 3, 3, 5});
    const int three = 3;
    // The last argument 1 selects binary search, which needs sorted contents. Of the equal
    // elements at 1 and 2 the first is reported.
    EXPECT_EQ(DynArraySearch(a, &three, compareInts, 0, 1), 1);
    // Starting at 2 leaves the first three out of the range, so the result is the second one, as
    // an index into the whole array.
    EXPECT_EQ(DynArraySearch(a, &three, compareInts, 2, 1), 2);
    const int four = 4;
    EXPECT_EQ(DynArraySearch(a, &four, compareInts, 0, 1), -1);

    // Tell the new three apart from the stored ones by comparing on the value only.
    struct Tagged {
        // Must stay the first member, since compareInts reads an int from the start of the
        // element.
        int value;
        int tag;
    };
    DynArray* t = DynArrayCreate(sizeof(Tagged), 0, nullptr);
    for (Tagged e : {Tagged{1, 0}, Tagged{3, 0}, Tagged{3, 0}, Tagged{5, 0}}) DynArrayPush(t, &e);
    const Tagged newThree{3, 1};
    EXPECT_EQ(DynArrayInsertSorted(t, &newThree, compareInts), 1);
    // The tagged three sits at index 1, ahead of both equal elements already stored.
    EXPECT_EQ(static_cast<Tagged*>(DynArrayAt(t, 1))->tag, 1);
    EXPECT_EQ(static_cast<Tagged*>(DynArrayAt(t, 2))->tag, 0);
    const Tagged six{6, 2}, zero{0, 3};
    DynArrayInsertSorted(t, &six, compareInts);
    DynArrayInsertSorted(t, &zero, compareInts);
    EXPECT_EQ(static_cast<Tagged*>(DynArrayAt(t, 0))->tag, 3);
    // Seven elements by now: the six went to the end and the zero to the front.
    EXPECT_EQ(static_cast<Tagged*>(DynArrayAt(t, 6))->tag, 2);
    DynArrayDestroy(t);
    DynArrayDestroy(a);
}

TEST_F(DynArrayTest, AnElementOfTheArrayItselfCanBeInsertedWhileItGrows) {
    DynArray* a = arrayOf({1, 2, 3, 4}, 4);
    // The source pointer lies inside the array's own storage. The array is full, so growing may
    // move that storage, and the shift moves the elements; the value must survive both.
    EXPECT_EQ(DynArrayInsertAt(a, DynArrayAt(a, 3), 0), 1);
    // Index 1 now holds the 1, which is appended without growth, as six elements fit in a capacity
    // of 8.
    EXPECT_EQ(DynArrayPush(a, DynArrayAt(a, 1)), 1);
    EXPECT_EQ(contents(a), (std::vector<int>{4, 1, 2, 3, 4, 1}));
    DynArrayDestroy(a);
}

TEST_F(DynArrayTest, LinearSearchStartsAtTheStartIndex) {
    // Unsorted on purpose: the last argument 0 selects the linear search, which needs no order.
    DynArray* a = arrayOf({7, 2, 7, 7});
    const int seven = 7;
    EXPECT_EQ(DynArraySearch(a, &seven, compareInts, 0, 0), 0);
    EXPECT_EQ(DynArraySearch(a, &seven, compareInts, 1, 0), 2);
    // A start equal to the count leaves nothing to search.
    EXPECT_EQ(DynArraySearch(a, &seven, compareInts, 4, 0), -1);
    EXPECT_EQ(DynArraySearch(nullptr, &seven, compareInts, 0, 0), -1);
    DynArray* empty = arrayOf({});
    EXPECT_EQ(DynArraySearch(empty, &seven, compareInts, 0, 1), -1);
    DynArrayDestroy(empty);
    DynArrayDestroy(a);
}

TEST_F(DynArrayTest, FreeFunctionRunsOnceForEveryDroppedElementButNotOnDrop) {
    DynArray* a = arrayOf({1, 2, 3, 4, 5, 6}, 0, recordFree);
    // Erase calls the free function on the 2, leaving 1, 3, 4, 5, 6. The drop then removes the 1
    // without a call, which suits an element whose contents someone else has taken over.
    DynArrayEraseAt(a, 1);
    EXPECT_EQ(freed, (std::vector<int>{2}));
    DynArrayDropAt(a, 0);
    EXPECT_EQ(freed, (std::vector<int>{2}));
    const int nine = 9;
    // The 3 moved to index 0 after the drop, so it is the one freed before the 9 takes its place.
    DynArrayReplaceAt(a, &nine, 0);
    EXPECT_EQ(freed, (std::vector<int>{2, 3}));
    EXPECT_EQ(contents(a), (std::vector<int>{9, 4, 5, 6}));
    DynArrayEraseAt(a, 4);  // out of range: nothing
    DynArrayClear(a);
    EXPECT_EQ(freed, (std::vector<int>{2, 3, 6, 5, 4, 9}));  // clear goes from the last
    EXPECT_EQ(DynArrayCount(a), 0);
    // The array can be filled again after a clear.
    for (int v : {1, 2, 3}) DynArrayPush(a, &v);
    freed.clear();
    DynArrayDestroy(a);
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));  // destroy goes from the first
}

TEST_F(DynArrayTest, SortAndBackwardVisits) {
    DynArray* a = arrayOf({5, 1, 4, 2, 3});
    DynArraySort(a, compareInts);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3, 4, 5}));
    std::vector<int> order;
    DynArrayEachBackward(
        a, [](void* e, void* user) { static_cast<std::vector<int>*>(user)->push_back(*static_cast<int*>(e)); }, &order);
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1}));
    int below = 3;
    // The callback returns 0 to stop. From the back 5, 4 and 3 are not below 3, so the 2 is the
    // hit; with a limit of 0 nothing matches and the result is null.
    auto* hit = static_cast<int*>(DynArrayFindBackward(
        a, [](void* e, void* user) { return *static_cast<int*>(e) < *static_cast<int*>(user) ? 0 : 1; }, &below));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(*hit, 2);
    below = 0;
    EXPECT_EQ(
        DynArrayFindBackward(
            a, [](void* e, void* user) { return *static_cast<int*>(e) < *static_cast<int*>(user) ? 0 : 1; }, &below),
        nullptr);
    DynArrayDestroy(a);
}

TEST_F(DynArrayTest, FailedGrowthLeavesTheArrayUnchanged) {
    // Two elements at a step of 2 fill the capacity, so the next push has to reallocate.
    DynArray* a = arrayOf({1, 2}, 2);
    const auto saved = OnlineAllocTable();
    // Makes each reallocation fail. Neither the contents nor the capacity may change, and the push
    // reports 0.
    OnlineAllocTable().reallocate = [](void*, size_t) -> void* { return nullptr; };
    const int three = 3;
    EXPECT_EQ(DynArrayPush(a, &three), 0);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2}));
    EXPECT_EQ(a->capacity, 2);
    // Restored before the retry, which then succeeds on the same array.
    OnlineAllocTable() = saved;
    EXPECT_EQ(DynArrayPush(a, &three), 1);
    DynArrayDestroy(a);
    DynArrayPush(nullptr, &three);  // ignored
}

// Stands in for storage of any size without touching it: the overflow cases never
// write an element, and the sizes asked for are recorded.
unsigned char pretendStorage[64];
// The replaced allocator has no user argument, so the size is passed out through this variable.
size_t largestRequest = 0;

TEST_F(DynArrayTest, CapacityTimesElementSizeIsCheckedForOverflow) {
    EXPECT_EQ(DynArrayCreate(0, 4, nullptr), nullptr);
    EXPECT_EQ(DynArrayCreate(-4, 4, nullptr), nullptr);
    EXPECT_EQ(DynArrayCreate(4, -1, nullptr), nullptr);

    const auto saved = OnlineAllocTable();
    largestRequest = 0;
    OnlineAllocTable().reallocate = [](void*, size_t n) -> void* {
        if (n > largestRequest) largestRequest = n;
        return pretendStorage;
    };
    // The static buffer did not come from the heap and must not be freed; other blocks still are.
    OnlineAllocTable().release = [](void* p) {
        if (p != pretendStorage) std::free(p);
    };
    // The byte size is computed without wrapping: 2^30 elements of 16 bytes.
    DynArray* a = DynArrayCreate(16, 0x40000000, nullptr);
    ASSERT_NE(a, nullptr);
    // 2^34 bytes. In 32 bits the product would wrap to 0, and a tiny block would pass as storage
    // for 2^30 elements.
    EXPECT_EQ(largestRequest, size_t(16) << 30);
    // A full array whose next capacity would pass 2^31 - 1 elements refuses to grow.
    a->count = a->capacity;
    // Set by hand to reach the limit. Adding the growth step of 0x40000000 would pass the largest
    // int32_t, so the push must fail before it writes.
    a->capacity = 0x7FFFFFF0;
    a->count = a->capacity;
    const char element[16] = {};
    EXPECT_EQ(DynArrayPush(a, element), 0);
    EXPECT_EQ(a->capacity, 0x7FFFFFF0);
    // The pretended elements do not exist, so the array is emptied before it is destroyed.
    a->count = 0;
    DynArrayDestroy(a);
    // Comes after the destroy, which still needs the release function that spares the static
    // buffer.
    OnlineAllocTable() = saved;
}

}  // namespace
}  // namespace mv2::online
