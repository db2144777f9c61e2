/*
 * Exercises the registry through Key calls on a database file under a temporary root. The fixture
 * opens its own Store on that file and the tests pass it explicitly, while the tests outside the
 * fixture cover the process-wide store and closed keys. Two tests fork, and there each child opens
 * a separate Store on the same file and reports through its exit status, which the parent collects
 * before it looks at the data.
 */
#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace mv2::registry {
namespace {

class RegistryTest : public mv2::testing::DataRootTest {
protected:
    // The base class's tempRoot is built before this member and destroyed after it, so the path is
    // ready when the store opens and the connection is closed before the root goes away.
    Store store{tempRoot.registryFile()};

    // Uses EXPECT because the ASSERT macros need a function returning void. If the creation fails,
    // the test gets a closed key and its later calls return InvalidParameter.
    Key make(std::string_view path) {
        Key key;
        EXPECT_EQ(Key::create(Hive::LocalMachine, path, key, store), Success);
        return key;
    }
};

TEST_F(RegistryTest, OpenDoesNotCreateButCreateDoes) {
    Key key;
    EXPECT_EQ(Key::open(Hive::LocalMachine, "SOFTWARE\\Trelvan\\Movantris2\\", key, store), FileNotFound);
    // A failed open leaves the output key untouched, here still closed.
    EXPECT_FALSE(key.isOpen());
    ASSERT_EQ(Key::create(Hive::LocalMachine, "SOFTWARE\\Trelvan\\Movantris2\\", key, store), Success);
    Key again;
    EXPECT_EQ(Key::open(Hive::LocalMachine, "software\\TRELVAN\\movantris2", again, store), Success);
    // The path keeps the spelling used to open the key, not the one it was created with.
    EXPECT_EQ(again.path(), "software\\TRELVAN\\movantris2");
    // The hives are separate trees.
    EXPECT_EQ(Key::open(Hive::CurrentUser, "SOFTWARE\\Trelvan", again, store), FileNotFound);
}

TEST_F(RegistryTest, EmptyComponentsAreRefused) {
    Key key;
    // In turn: an empty component in the middle, one at the front, two trailing backslashes of
    // which only one is forgiven, and a lone backslash that leaves nothing.
    for (const char* bad : {"SOFTWARE\\\\Trelvan", "\\SOFTWARE", "SOFTWARE\\\\", "\\"})
        EXPECT_EQ(Key::create(Hive::LocalMachine, bad, key, store), InvalidParameter) << bad;
}

TEST_F(RegistryTest, ValueTypesRoundTripAndCompareWithoutCase) {
    Key key = make("SOFTWARE\\Test");
    ASSERT_EQ(key.setDword("Number", 0xFFFFFFFEu), Success);
    ASSERT_EQ(key.setString("Text", "hello"), Success);
    ASSERT_EQ(key.setExpandString("Expand", "%HOME%\\x"), Success);
    // The zero in the middle shows that binary data, unlike a string, is not cut at the first NUL.
    const uint8_t bytes[] = {1, 0, 2, 0xFF};
    ASSERT_EQ(key.setBinary("Blob", bytes, sizeof bytes), Success);

    uint32_t u = 0;
    int32_t i = 0;
    EXPECT_EQ(key.readDword("NUMBER", u), Success);
    EXPECT_EQ(u, 0xFFFFFFFEu);
    EXPECT_EQ(key.readInt("number", i), Success);
    EXPECT_EQ(i, -2);

    std::string s;
    EXPECT_EQ(key.readString("text", s, 100), Success);
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(key.readString("Expand", s, 100), Success);
    EXPECT_EQ(s, "%HOME%\\x");

    std::vector<uint8_t> blob;
    EXPECT_EQ(key.readBinary("blob", blob), Success);
    EXPECT_EQ(blob, std::vector<uint8_t>(bytes, bytes + 4));

    ValueType type;
    uint32_t size = 0;
    EXPECT_EQ(key.queryInfo("Text", type, size), Success);
    EXPECT_EQ(type, ValueType::Sz);
    EXPECT_EQ(size, 6u);  // with its NUL
    EXPECT_EQ(key.queryInfo("Missing", type, size), FileNotFound);

    // Writing under another case replaces the same value and keeps the first name.
    ASSERT_EQ(key.setDword("NUMBER", 7), Success);
    // Four names after five writes: "NUMBER" did not add a row.
    EXPECT_EQ(key.valueNames(), (std::vector<std::string>{"Blob", "Expand", "Number", "Text"}));
}

TEST_F(RegistryTest, WrongTypeReadsAsMissingAndKeepsTheDefault) {
    Key key = make("SOFTWARE\\Test");
    key.setString("Speed", "12");
    key.setDword("Name", 5);
    key.setBinary("Short", "\x01\x02", 2);

    // A value that no write here uses, so a reader that touched its output on failure would show
    // up.
    uint32_t number = 42;
    EXPECT_EQ(key.readDword("Speed", number), FileNotFound);
    EXPECT_EQ(number, 42u);
    // A binary value that is not four bytes is no DWORD either.
    EXPECT_EQ(key.readDword("Short", number), FileNotFound);
    EXPECT_EQ(number, 42u);

    std::string text = "default";
    EXPECT_EQ(key.readString("Name", text, 100), FileNotFound);
    EXPECT_EQ(text, "default");
    std::vector<uint8_t> blob{9};
    EXPECT_EQ(key.readBinary("Speed", blob), FileNotFound);
    EXPECT_EQ(blob, std::vector<uint8_t>{9});
}

TEST_F(RegistryTest, OverLongStringIsRefusedAndKeepsTheDefault) {
    Key key = make("SOFTWARE\\Test");
    key.setString("Name", "abcde");
    std::string text = "default";
    EXPECT_EQ(key.readString("Name", text, 5), MoreData);  // needs 6 bytes with the NUL
    EXPECT_EQ(text, "default");
    // The exact boundary: five characters and the NUL just fit in 6.
    EXPECT_EQ(key.readString("Name", text, 6), Success);
    EXPECT_EQ(text, "abcde");
}

TEST_F(RegistryTest, SubkeysEnumerateInAStableOrder) {
    Key root = make("SOFTWARE\\Prod");
    // Created out of order and in mixed case. Plain byte order would put BK2-001, Bob and Zed
    // ahead of the lowercase names.
    for (const char* name : {"rn2-001", "Zed", "BK2-001", "alice", "Bob"}) {
        Key k;
        ASSERT_EQ(root.createSubkey(name, k), Success);
    }
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; root.enumSubkey(i, name) == Success; ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"alice", "BK2-001", "Bob", "rn2-001", "Zed"}));
    // The loop above stops at any failure, so this checks that the end is reported as NoMoreItems.
    EXPECT_EQ(root.enumSubkey(5, name), NoMoreItems);
    EXPECT_EQ(root.subkeyNames(), names);
}

TEST_F(RegistryTest, DeleteTreeIsConfinedToItsKey) {
    Key prod = make("SOFTWARE\\Prod");
    prod.setDword("Keep", 1);
    Key profile = make("SOFTWARE\\Prod\\Anna\\BK2-001");
    profile.setDword("Deep", 2);
    // Its name begins with "Anna", so a delete that matched path prefixes instead of parent ids
    // would take it too.
    Key sibling = make("SOFTWARE\\Prod\\Annabel");
    sibling.setDword("Other", 3);
    // The key already exists as a step on the way to BK2-001, so this only gives a handle to it,
    // taken before the delete.
    Key anna = make("SOFTWARE\\Prod\\Anna");

    EXPECT_EQ(prod.deleteTree(""), InvalidParameter);
    EXPECT_EQ(prod.deleteTree("Nobody"), FileNotFound);
    ASSERT_EQ(prod.deleteTree("ANNA"), Success);

    Key k;
    EXPECT_EQ(Key::open(Hive::LocalMachine, "SOFTWARE\\Prod\\Anna", k, store), FileNotFound);
    EXPECT_EQ(Key::open(Hive::LocalMachine, "SOFTWARE\\Prod\\Anna\\BK2-001", k, store), FileNotFound);
    uint32_t v = 0;
    EXPECT_EQ(prod.readDword("Keep", v), Success);
    EXPECT_EQ(sibling.readDword("Other", v), Success);
    EXPECT_EQ(v, 3u);
    // A handle to a deleted key stays dead, even once a key of the same name is made again.
    EXPECT_EQ(anna.setDword("X", 1), FileNotFound);
    // The new key gets a new id. Counting from the hive rows 1 and 2, the old Anna was 5 and this
    // one is 8, so the old handle still points at nothing.
    make("SOFTWARE\\Prod\\Anna");
    EXPECT_EQ(anna.setDword("X", 1), FileNotFound);
}

// The parent's connection is open before the child writes, so the reads at the end show that it
// picks up commits made by another process.
TEST_F(RegistryTest, AValueWrittenByOneProcessIsReadByAnother) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the file on its own, as another program would.
        Store own(tempRoot.registryFile());
        Key key;
        bool ok = Key::create(Hive::LocalMachine, "SOFTWARE\\Shared", key, own) == Success &&
                  key.setDword("FromChild", 1234) == Success && key.setString("Who", "child") == Success;
        // Leaves at once, without running destructors or the fixture's teardown, which belong to
        // the parent. The writes were already committed when each call returned.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only if the child ended normally, so this comes first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    Key key;
    ASSERT_EQ(Key::open(Hive::LocalMachine, "SOFTWARE\\Shared", key, store), Success);
    uint32_t v = 0;
    EXPECT_EQ(key.readDword("FromChild", v), Success);
    EXPECT_EQ(v, 1234u);
    std::string who;
    EXPECT_EQ(key.readString("Who", who, 10), Success);
    EXPECT_EQ(who, "child");
}

// Each child makes one create and 25 value writes, each in a transaction of its own, so the four
// compete for the write lock about a hundred times. They also race to create the shared parent
// key.
TEST_F(RegistryTest, ConcurrentWritersInSeveralProcessesLoseNothing) {
    constexpr int kChildren = 4, kValues = 25;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Store own(tempRoot.registryFile());
            Key key;
            bool ok = Key::create(Hive::LocalMachine, "SOFTWARE\\Busy\\Child" + std::to_string(c), key, own) == Success;
            // Stops at the first failed write, so the exit status reports it.
            for (int i = 0; ok && i < kValues; ++i)
                ok = key.setDword("V" + std::to_string(i), static_cast<uint32_t>(i)) == Success;
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All children must be finished before anything is counted.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Key busy;
    ASSERT_EQ(Key::open(Hive::LocalMachine, "SOFTWARE\\Busy", busy, store), Success);
    // Four subkeys under a single Busy key: whichever child came first created it and the others
    // found it.
    ASSERT_EQ(busy.subkeyNames().size(), size_t(kChildren));
    for (int c = 0; c < kChildren; ++c) {
        Key child;
        ASSERT_EQ(busy.openSubkey("Child" + std::to_string(c), child), Success);
        EXPECT_EQ(child.valueNames().size(), size_t(kValues));
    }
}

TEST(RegistryStore, InstanceFollowsTheEnvironment) {
    mv2::testing::TempDataRoot root;
    EXPECT_EQ(defaultStorePath(), root.registryFile());
    Key key;
    // With no store argument the default is used, which is Store::Instance() evaluated at this
    // call.
    ASSERT_EQ(Key::create(Hive::LocalMachine, "SOFTWARE\\X", key), Success);
    EXPECT_TRUE(std::filesystem::exists(root.registryFile()));
    // Without the variable the path falls back to the data root, which is expected to lie in the
    // temporary root as well.
    unsetenv("MV2_REGISTRY");
    EXPECT_EQ(defaultStorePath(), root.path() / "Trelvan" / "registry.db");
}

// The null store is noticed before any lock or database access. The path "a" is valid, so
// deleteTree's InvalidParameter comes from the closed key and not from the path.
TEST(RegistryStore, ClosedKeyRefusesEverything) {
    Key closed;
    uint32_t v = 0;
    std::string s;
    EXPECT_EQ(closed.readDword("x", v), InvalidParameter);
    EXPECT_EQ(closed.setString("x", "y"), InvalidParameter);
    EXPECT_EQ(closed.enumSubkey(0, s), InvalidParameter);
    EXPECT_EQ(closed.deleteTree("a"), InvalidParameter);
}

}  // namespace
}  // namespace mv2::registry
