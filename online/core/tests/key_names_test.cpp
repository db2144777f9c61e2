/*
 * Checks the table of key names indexed by key id: its fixed entries, the range of ids open to
 * registration, and the case-sensitive test for the country and region keys.
 */
#include "online/core/key_names.h"

#include <gtest/gtest.h>

namespace mv2::online {
namespace {

TEST(KeyNameTable, HoldsTheFixedNames) {
    EXPECT_STREQ(KeyNameTable[0], "");
    EXPECT_STREQ(KeyNameTable[1], "hostname");
    EXPECT_STREQ(KeyNameTable[8], "numplayers");
    EXPECT_STREQ(KeyNameTable[19], "password");
    EXPECT_STREQ(KeyNameTable[28], "team_t");
    EXPECT_STREQ(KeyNameTable[32], "region");
    EXPECT_EQ(KeyNameTable[33], nullptr);
}

TEST(KeyNameTable, OnlyGameKeyIdsCanBeRegistered) {
    // Static arrays, because the table keeps the pointer it is given and the text has to live as
    // long as the entry.
    static const char course[] = "course";
    static const char last[] = "lastkey";
    qr2_register_keyA(49, course);
    qr2_register_keyA(254, course);
    qr2_register_keyA(-1, course);
    // Ids 49 and 254 lie just outside the accepted range of 50 to 253.
    EXPECT_EQ(KeyNameTable[49], nullptr);
    qr2_register_keyA(50, course);
    qr2_register_keyA(253, last);
    EXPECT_EQ(KeyNameTable[50], course);  // the caller's string, not a copy
    EXPECT_EQ(KeyNameTable[253], last);
    // The table is shared by the whole process, so the entries are cleared for later tests.
    KeyNameTable[50] = nullptr;
    KeyNameTable[253] = nullptr;
}

TEST(KeyNameTable, CountryAndRegionCompareWithCase) {
    EXPECT_EQ(IsCountryOrRegionKey("country"), 1);
    EXPECT_EQ(IsCountryOrRegionKey("region"), 1);
    EXPECT_EQ(IsCountryOrRegionKey("Country"), 0);
    EXPECT_EQ(IsCountryOrRegionKey("hostname"), 0);
    EXPECT_EQ(IsCountryOrRegionKey(nullptr), 0);
}

}  // namespace
}  // namespace mv2::online
