/*
 * Checks how a settings key is chosen in the registry and how values are read from it and written
 * to it. The tests plant values with the fixture's helpers, open a CSettingsRegKey by profile
 * name, course sport and course index, and compare what comes back or what lands in the store.
 * Product, profile and course keys lie one inside the other, and much of the testing is about
 * which one serves when a deeper one is missing. The process-wide registryState() steers that
 * choice, so a test sets it before building the key. The last tests cover the engine object's own
 * profile listing and deletion.
 */
#include "engine/core/settings_reg_key.h"
#include "engine/core/registry_layout.h"
#include "engine/core/tests/settings_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace mv2::core::testing {
namespace {

using KeyTest = SettingsTest;

// Sports without a product key of their own, here 3, -1 and 9, share the path of sport 0. The
// course index counts from zero while the key name counts from one in three digits, so sport 3
// with index 41 gives VK2-042.
TEST(RegistryLayout, ProductKeyFollowsTheSport) {
    struct Case {
        int sport;
        bool legacy;
        const char* path;
    } cases[] = {
        {0, false, "SOFTWARE\\Trelvan\\Movantris2\\"},
        {1, false, "SOFTWARE\\Trelvan\\Movantris2Run\\"},
        {2, false, "SOFTWARE\\Trelvan\\Movantris2Row\\"},
        {3, false, "SOFTWARE\\Trelvan\\Movantris2\\"},
        {-1, false, "SOFTWARE\\Trelvan\\Movantris2\\"},
        {9, false, "SOFTWARE\\Trelvan\\Movantris2\\"},
        {1, true, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Run\\"},
        {0, true, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(productKeyPath(c.sport, c.legacy), c.path) << c.sport << c.legacy;
    EXPECT_EQ(courseKeyName(0, 0), "BK2-001");
    EXPECT_EQ(courseKeyName(1, 4), "RN2-005");
    EXPECT_EQ(courseKeyName(3, 41), "VK2-042");
    EXPECT_EQ(courseKeyName(4, 0), "");  // no letters: no course key, never a read past the table
}

// The pair -1, -1 asks for no course. Anna has no subkey here, so the value planted in the product
// key is the one that must come back.
TEST_F(KeyTest, ProfileValuesComeFromTheProductKeyWhenTheProfileKeyIsMissing) {
    setDword(kBike, "Sport", 1);
    CSettingsRegKey key(nullptr, nullptr, "Anna", -1, -1, false);
    EXPECT_TRUE(key.productExists());
    EXPECT_EQ(key.productPath(), kBike);
    int32_t sport = 0;
    EXPECT_TRUE(key.ReadDword("Sport", sport));
    EXPECT_EQ(sport, 1);
}

// The mode name is joined to the profile name with a hyphen, so Anna in mode Gym is the sibling
// key Anna-Gym, not a subkey of Anna.
TEST_F(KeyTest, ModeNamePrefersTheModeSubkeyAndTheWriterCreatesIt) {
    setDword(std::string(kBike) + "Anna\\", "Volume", 10);
    setDword(std::string(kBike) + "Anna-Gym\\", "Volume", 20);
    registryState().modeName = "Gym";
    int32_t volume = 0;
    CSettingsRegKey(nullptr, nullptr, "Anna", -1, -1, false).ReadDword("Volume", volume);
    EXPECT_EQ(volume, 20);

    // Without the mode's own subkey the plain profile subkey serves.
    registryState().modeName = "Club";
    CSettingsRegKey(nullptr, nullptr, "Anna", -1, -1, false).ReadDword("Volume", volume);
    EXPECT_EQ(volume, 10);

    // Reading falls back to the plain profile, but writing does not: in mode Club the 30 goes to a
    // new Anna-Club key and Anna keeps its 10.
    CSettingsRegKey writer = CSettingsRegKey::InitForWrite(nullptr, "Anna", -1, -1, false);
    EXPECT_TRUE(writer.WriteDword("Volume", 30));
    EXPECT_EQ(dword(std::string(kBike) + "Anna-Club\\", "Volume"), 30);
    EXPECT_EQ(dword(std::string(kBike) + "Anna\\", "Volume"), 10);
}

// Each level holds a different number, 1 in the product key, 2 in the profile and 3 in the course,
// so the value read tells which key served.
TEST_F(KeyTest, CourseKeyFallsBackOneLevel) {
    registryState().registrySport = 2;
    const std::string profile = std::string(kRow) + "Anna\\";
    setDword(kRow, "Drafting", 1);
    setDword(profile, "Drafting", 2);
    setDword(profile + "RW2-001\\", "Drafting", 3);

    int32_t drafting = 0;
    CSettingsRegKey course(nullptr, nullptr, "Anna", 2, 0, false);
    EXPECT_EQ(course.productPath(), profile + "RW2-001\\");
    course.ReadDword("Drafting", drafting);
    EXPECT_EQ(drafting, 3);

    // A profile without that course reads the row product key itself.
    CSettingsRegKey missing(nullptr, nullptr, "Anna", 2, 5, false);
    EXPECT_EQ(missing.productPath(), kRow);
    missing.ReadDword("Drafting", drafting);
    // Getting 1 and not 2 shows that the profile's own value is passed over when its course key is
    // missing.
    EXPECT_EQ(drafting, 1);

    // The machine-wide course key, when missing, leaves the defaults: the key above
    // the product key holds no settings.
    CSettingsRegKey machine(nullptr, nullptr, nullptr, 2, 5, false);
    EXPECT_EQ(machine.productPath(), "SOFTWARE\\Trelvan\\");
    // The start value -7 differs from the planted 1, 2 and 3, so an untouched output can be told
    // from a value read by mistake.
    drafting = -7;
    EXPECT_FALSE(machine.ReadDword("Drafting", drafting));
    EXPECT_EQ(drafting, -7);
}

// A read that fails must return false and leave the caller's variable alone, because callers put
// the default there beforehand.
TEST_F(KeyTest, ValuesOfTheWrongFormKeepTheDefault) {
    setText(kBike, "Sport", "1");
    // The length is passed explicitly, since the data contains a zero byte. Two bytes are too few
    // for a 32-bit number.
    key(kBike).setBinary("Volume", "\1\0", 2);
    setText(kBike, "Name", std::string(9, 'x'));
    const double number = 150.0;
    key(kBike).setBinary("StartAt", &number, sizeof number);
    key(kBike).setString("ShortAt", "1234567");  // 8 bytes with its NUL: taken as a double too

    // This local variable hides the fixture's key() helper, which is why the loop below has to
    // call it through this.
    CSettingsRegKey key(nullptr, nullptr, nullptr, -1, -1, false);
    int32_t sport = 4, volume = 5;
    EXPECT_FALSE(key.ReadDword("Sport", sport));
    EXPECT_FALSE(key.ReadDword("Volume", volume));
    EXPECT_EQ(sport, 4);
    EXPECT_EQ(volume, 5);

    std::string name = "default";
    EXPECT_FALSE(key.ReadText("Name", name, 9));  // nine characters need ten bytes
    EXPECT_EQ(name, "default");
    EXPECT_TRUE(key.ReadText("Name", name, 10));
    EXPECT_EQ(name, std::string(9, 'x'));

    double value = 0;
    EXPECT_TRUE(key.ReadDouble("StartAt", value));
    EXPECT_EQ(value, 150.0);
    // The eight text bytes make an arbitrary double, so success is checked here but not the value.
    EXPECT_TRUE(key.ReadDouble("ShortAt", value));
    value = 3;
    EXPECT_FALSE(key.ReadDouble("Sport", value));  // two bytes
    EXPECT_EQ(value, 3);
    // -1e39 is finite as a double but lies beyond the float range of about 3.4e38, so ReadDouble
    // refuses more than infinities and NaN.
    for (double stored : {std::numeric_limits<double>::infinity(), -1e39, std::nan("")}) {
        this->key(kBike).setBinary("BadAt", &stored, sizeof stored);
        EXPECT_FALSE(key.ReadDouble("BadAt", value)) << stored;
        EXPECT_EQ(value, 3);
    }
}

TEST_F(KeyTest, NothingIsReadWithoutTheProductKey) {
    CSettingsRegKey key(nullptr, nullptr, "Anna", 0, 0, false);
    EXPECT_FALSE(key.productExists());
    int32_t v = 9;
    EXPECT_FALSE(key.ReadDword("Sport", v));
    EXPECT_EQ(v, 9);
}

TEST_F(KeyTest, AWriterWhoseKeyCannotBeMadeWritesNothing) {
    // An empty component makes the profile key impossible to create.
    CSettingsRegKey writer = CSettingsRegKey::InitForWrite(nullptr, "bad\\\\name", -1, -1, false);
    EXPECT_FALSE(writer.writable());
    EXPECT_FALSE(writer.WriteDword("Sport", 1));
    // The failed creation must not leave even the product key behind.
    EXPECT_FALSE(exists(kBike));

    // The course sport picks the course letters, not the product key: sport 1 with index 2 gives
    // RN2-003 below the bike key, because registrySport is still 0.
    CSettingsRegKey course = CSettingsRegKey::InitForWrite(nullptr, "Anna", 1, 2, false);
    EXPECT_TRUE(course.WriteDword("Drafting", 1));
    EXPECT_EQ(dword(std::string(kBike) + "Anna\\RN2-003\\", "Drafting"), 1);

    // A course without a key name writes nothing rather than into the profile key.
    struct Course {
        int sport, index;
    };
    // Three ways to have no key name: a sport without letters, a negative sport, and a valid sport
    // with a negative index.
    for (Course c : {Course{7, 0}, Course{-1, 3}, Course{0, -5}}) {
        CSettingsRegKey unnamed = CSettingsRegKey::InitForWrite(nullptr, "Anna", c.sport, c.index, false);
        EXPECT_FALSE(unnamed.WriteDword("Laps", 4)) << c.sport << " " << c.index;
    }
    // The course write above already created the Anna key, so an empty set means that no Laps
    // value strayed into it.
    EXPECT_EQ(valueNames(std::string(kBike) + "Anna\\"), std::set<std::string>{});
}

TEST_F(KeyTest, ListProfileKeysLeavesOutCourseKeys) {
    for (const char* sub : {"BK2-001", "Anna", "Bert", "RW2-002", "SK2-001", "bk2-009"}) key(std::string(kBike) + sub);
    // The old entry checks that the listing replaces the vector's contents instead of adding to
    // them.
    std::vector<std::string> list = {"stale"};
    CSettingsRegKey(nullptr, nullptr, nullptr, -1, -1, false).ListProfileKeys(list);
    // Course prefixes compare with case; the listing runs in the store's name order.
    EXPECT_EQ(list, (std::vector<std::string>{"Anna", "Bert", "bk2-009"}));

    // A name too long for an entry ends the listing.
    key(std::string(kBike) + "Ba" + std::string(99, 'z'));
    CSettingsRegKey(nullptr, nullptr, nullptr, -1, -1, false).ListProfileKeys(list);
    EXPECT_EQ(list, (std::vector<std::string>{"Anna"}));
}

TEST_F(KeyTest, DeleteUserProfileRemovesOneProfileWithItsCourses) {
    setDword(std::string(kBike) + "Anna\\BK2-001\\", "Pacer00", 1);
    setDword(std::string(kBike) + "Bert\\", "Sport", 0);
    // An empty name added to the product path would be the product key itself, so empty and null
    // names must delete nothing.
    game->DeleteUserProfile("");
    game->DeleteUserProfile(nullptr);
    EXPECT_TRUE(exists(std::string(kBike) + "Anna\\BK2-001\\"));
    // The lower-case name must still find Anna, and the key goes together with its course subkey.
    game->DeleteUserProfile("anna");
    EXPECT_FALSE(exists(std::string(kBike) + "Anna\\"));
    EXPECT_TRUE(exists(std::string(kBike) + "Bert\\"));
    EXPECT_TRUE(exists(kBike));
}

// Unlike ListProfileKeys, this listing recognises course prefixes in either case, so rw2-003 and
// kd2-001 are left out. The return value counts the profiles kept.
TEST_F(KeyTest, EnumProfileNamesListsTheEquipmentKeysProfiles) {
    for (const char* sub : {"BK2-001", "rw2-003", "Anna", "Bert", "kd2-001"}) key(std::string(kEquipmentKeyPath) + sub);
    EXPECT_EQ(game->EnumProfileNames(), 2);
    EXPECT_EQ(game->ProfileNames, (std::vector<std::string>{"Anna", "Bert"}));
}

// A result of 0 does not mean that ProfileNames is empty: the previous list survives both when the
// key is missing and when it has no subkeys.
TEST_F(KeyTest, EnumProfileNamesKeepsTheOldListWithoutSubkeys) {
    game->ProfileNames = {"Old"};
    EXPECT_EQ(game->EnumProfileNames(), 0);  // no equipment key
    key(kEquipmentKeyPath);
    EXPECT_EQ(game->EnumProfileNames(), 0);  // a key without subkeys
    EXPECT_EQ(game->ProfileNames, (std::vector<std::string>{"Old"}));
}

}  // namespace
}  // namespace mv2::core::testing
