/*
 * Checks how the machine id is read from and written to a registry store. The stored form has 19
 * characters, four groups of four joined by dashes, and the returned form is the 16 characters
 * without them. A value of the right length is used and left as stored, while a missing one or one
 * of another length is replaced by a new id that later calls read back.
 */
#include "online/core/machine_id.h"

#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace mv2::online {
namespace {

constexpr const char* key = "Software\\GameSpy\\GameSpy 3D\\Registration";

class MachineIdTest : public testing::DataRootTest {
protected:
    // The code under test gets a pointer to the fixture's own store, so TearDown has to detach it
    // before the store is destroyed.
    void SetUp() override { OnlineSetMachineIdStore(&store); }
    void TearDown() override { OnlineSetMachineIdStore(nullptr); }

    void storeValue(const std::string& value) {
        registry::Key k;
        ASSERT_EQ(registry::Key::create(registry::Hive::CurrentUser, key, k, store), registry::Success);
        ASSERT_EQ(k.setString("Crypt", value), registry::Success);
    }
    std::string storedValue() {
        registry::Key k;
        std::string value;
        if (registry::Key::open(registry::Hive::CurrentUser, key, k, store) == registry::Success) {
            k.readString("Crypt", value, 261);
        }
        return value;
    }

    registry::Store store{tempRoot.registryFile()};
};

TEST_F(MachineIdTest, StoredIdIsReturnedWithoutItsDashes) {
    storeValue("abcd-efgh-ijkl-mnop");
    EXPECT_STREQ(OnlineUniqueId(nullptr), "abcdefghijklmnop");
    EXPECT_EQ(storedValue(), "abcd-efgh-ijkl-mnop");
    // Characters 4, 9 and 14 go whatever they are.
    storeValue("abcdXefghYijklZmnop");
    EXPECT_STREQ(UniqueIdHook("gamename"), "abcdefghijklmnop");
    EXPECT_EQ(storedValue(), "abcdXefghYijklZmnop");
}

TEST_F(MachineIdTest, MissingOrMalformedIdIsReplacedAndKeptInDashedForm) {
    for (const char* bad : {"", "abcd-efgh-ijkl-mno", "abcd-efgh-ijkl-mnopq"}) {
        SCOPED_TRACE(bad);
        // An empty case writes nothing, so that pass runs without storing a bad value first. The
        // other two have 18 and 20 characters, one off the valid 19 on either side.
        if (*bad) storeValue(bad);
        const std::string id = OnlineUniqueId(nullptr);
        const std::string stored = storedValue();
        ASSERT_EQ(id.size(), 16u);
        ASSERT_EQ(stored.size(), 19u);
        EXPECT_EQ(stored[4], '-');
        EXPECT_EQ(stored[9], '-');
        EXPECT_EQ(stored[14], '-');
        // The groups start at 0, 5, 10 and 15, which steps over the separators at 4, 9 and 14.
        EXPECT_EQ(stored.substr(0, 4) + stored.substr(5, 4) + stored.substr(10, 4) + stored.substr(15), id);
        for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
        // The next call reads the same id back.
        EXPECT_EQ(std::string(OnlineUniqueId(nullptr)), id);
    }
}

}  // namespace
}  // namespace mv2::online
