/*
 * Checks bounded text copying and the allocation helpers, including null input and an allocator
 * that fails.
 */
#include "online/core/memory.h"
#include "online/core/text_copy.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mv2::online {
namespace {

TEST(CopyTextBounded, CutsToSizeLessOneAndAlwaysTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(CopyTextBounded(buffer, "abc", 1), 0);
    EXPECT_EQ(buffer[0], '\0');
    // Size 1 has room for the terminator only, so the byte after it must keep its fill.
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(CopyTextBounded(buffer, "abcdefghij", sizeof buffer), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(CopyTextBounded(buffer, "ab", sizeof buffer), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(CopyTextBounded(buffer, nullptr, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(OnlineStrDup, CopiesThroughTheAllocationTable) {
    EXPECT_EQ(OnlineStrDup(nullptr), nullptr);
    char* copy = OnlineStrDup("hostname");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "hostname");
    OnlineFree(copy);
    OnlineFree(nullptr);

    // The table is saved whole and put back, because later allocations in the process go through
    // it.
    auto saved = OnlineAllocTable();
    OnlineAllocTable().allocate = [](size_t) -> void* { return nullptr; };
    EXPECT_EQ(OnlineStrDup("x"), nullptr);
    OnlineAllocTable() = saved;

    void* aligned = OnlineAllocAligned(64, 100);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    // An aligned block is released by the same call as a plain one.
    OnlineFree(aligned);
}

}  // namespace
}  // namespace mv2::online
