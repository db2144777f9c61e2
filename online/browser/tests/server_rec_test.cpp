/*
 * Checks server records, the shared string pool and the sorting of server lists through their
 * public functions. Records built by make() belong to the fixture, which frees them after the test
 * and then expects an empty pool, so a test that interns a text itself must release it before it
 * ends. The sorting fixture adds a list that holds only pointers to those records, and a sort
 * state that lives through all the sorts of one test.
 */
#include "online/browser/server_rec.h"
#include "online/browser/server_sort.h"
#include "online/browser/string_pool.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace mv2::online {
namespace {

class ServerRecTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Records hold references to pooled strings, so they must be freed before the count is
        // checked; otherwise their texts would count as leaks.
        for (ServerRec* s : servers) ServerRecFree(s);
        EXPECT_EQ(PoolCount(), 0) << "every string went back to the pool";
        PoolDropIfEmpty();
    }
    ServerRec* make(const char* address = "10.0.0.1", uint16_t port = 6500) {
        // Address and port go in in network byte order; the port getter answers in host order,
        // hence the plain 6500 expected further down.
        ServerRec* s = ServerRecCreate(inet_addr(address), htons(port));
        servers.push_back(s);
        return s;
    }
    std::vector<ServerRec*> servers;
};

TEST_F(ServerRecTest, IntegerValuesNeedALeadingDigit) {
    ServerRec* s = make();
    const struct {
        const char* value;
        // Parsing stops at the first character that is no digit, so "12x" gives 12, while a lone
        // "-" has no digit at all and gives the default 99.
        int expected;
    } cases[] = {{"-12", -12}, {"x12", 99}, {"12x", 12}, {"-", 99}, {"", 99}, {"007", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ServerRecSetString(s, "numplayers", c.value);
        EXPECT_EQ(ServerRecInt(s, "numplayers", 99), c.expected);
    }
    EXPECT_EQ(ServerRecInt(s, "missing", 99), 99);
    // A null record yields the default here, whereas the text getter answers null for one.
    EXPECT_EQ(ServerRecInt(nullptr, "numplayers", 99), 99);

    // "ping" is the measured ping, whatever the server says of itself.
    s->queryTime = 42;
    ServerRecSetString(s, "ping", "7");
    EXPECT_EQ(ServerRecInt(s, "ping", 0), 42);
    EXPECT_EQ(ServerRecInt(s, "PING", 0), 7) << "only the exact key is the measured one";
}

TEST_F(ServerRecTest, TextGettersFallBackOnEmptyOrMissing) {
    ServerRec* s = make();
    ServerRecSetString(s, "hostname", "River Row");
    // A stored empty value reads like a missing one, so the getter returns the default "-".
    ServerRecSetString(s, "mapname", "");
    // The player getter joins its name and index into this key: "player" and 3 read "player_3".
    ServerRecSetString(s, "player_3", "Ana");
    ServerRecSetString(s, "HostName", "Lake Row");  // keys ignore case: this replaces the first
    EXPECT_STREQ(ServerRecString(s, "hostname", "-"), "Lake Row");
    EXPECT_STREQ(ServerRecString(s, "mapname", "-"), "-");
    EXPECT_STREQ(ServerRecString(s, "gametype", "-"), "-");
    EXPECT_EQ(ServerRecString(nullptr, "hostname", "-"), nullptr);
    EXPECT_STREQ(ServerRecPlayerString(s, 3, "player", "-"), "Ana");
    EXPECT_STREQ(ServerRecPlayerString(s, 4, "player", "-"), "-");
    ServerRecSetString(s, "raceDist", "12.5");
    EXPECT_DOUBLE_EQ(ServerRecFloat(s, "racedist", 0), 12.5);
    EXPECT_DOUBLE_EQ(ServerRecFloat(s, "laps", -1), -1);
    EXPECT_EQ(ServerRecPublicQueryPort(s), 6500);
    EXPECT_STREQ(ServerRecPublicAddressText(s), "10.0.0.1");
}

TEST_F(ServerRecTest, PoolSharesTextsThatDifferOnlyInCase) {
    ServerRec* a = make("10.0.0.1");
    ServerRec* b = make("10.0.0.2");
    ServerRecSetString(a, "hostname", "Alpha");
    ServerRecSetString(b, "hostname", "ALPHA");
    EXPECT_STREQ(ServerRecString(b, "hostname", ""), "Alpha") << "the text interned first is the one all read";
    ServerRecSetString(a, "hostname", "Other");
    EXPECT_STREQ(ServerRecString(b, "hostname", ""), "Alpha") << "b still holds it";

    // Releasing the last reference removes the entry; the next intern makes a new copy.
    const int before = PoolCount();
    // The two records still hold strings, so the counts are compared with the earlier count and
    // not with zero.
    const char* held = PoolIntern("Only once");
    EXPECT_EQ(PoolCount(), before + 1);
    PoolRelease(held);
    EXPECT_EQ(PoolCount(), before);
    // The other spelling proves the entry was gone: had it survived, the old "Only once" would
    // come back.
    const char* again = PoolIntern("ONLY ONCE");
    EXPECT_STREQ(again, "ONLY ONCE");
    PoolRelease(again);
}

TEST_F(ServerRecTest, StringHashFollowsItsFormula) {
    // h = tolower(c) - h * 1664117991, over the text.
    uint32_t h = 0;
    // Unsigned arithmetic makes the wrap-around well defined. For the one-letter text "A" the sum
    // is tolower('A') = 97, and with 20 buckets the index is 97 % 20 = 17.
    for (char c : std::string("MV2ktRow")) h = static_cast<uint32_t>(std::tolower(c)) - h * 1664117991u;
    EXPECT_EQ(StringHash("MV2ktRow", 20), static_cast<int32_t>(h % 20));
    EXPECT_EQ(StringHash("mv2ktrow", 500), StringHash("MV2KTROW", 500));
    EXPECT_EQ(StringHash("", 20), 0);
}

class ServerSortTest : public ServerRecTest {
protected:
    // The elements are pointers and there is no free function, so destroying the list leaves the
    // records to the base fixture.
    void SetUp() override { list = DynArrayCreate(sizeof(ServerRec*), 0, nullptr); }
    void TearDown() override {
        DynArrayDestroy(list);
        ServerRecTest::TearDown();
    }
    void add(const char* name, int players) {
        ServerRec* s = make();
        ServerRecSetString(s, "hostname", name);
        ServerRecSetInt(s, "numplayers", players);
        DynArrayPush(list, &s);
    }
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (int i = 0; i < DynArrayCount(list); ++i) {
            // DynArrayAt gives the address of the slot, which itself holds a pointer; hence the
            // double indirection.
            const ServerRec* s = *static_cast<ServerRec**>(DynArrayAt(list, i));
            out.push_back(std::string(ServerRecString(s, "hostname", "")) + "/" +
                          std::to_string(ServerRecInt(s, "numplayers", 0)));
        }
        return out;
    }
    DynArray* list = nullptr;
    // Starts zeroed and is passed to each sort, which is how a later sort knows the key of the one
    // before it.
    SortState state{};
};

TEST_F(ServerSortTest, TiesFollowThePreviousKeyInTheCurrentDirection) {
    add("beta", 3);
    add("Alpha", 5);
    add("beta", 1);
    add("Carl", 2);
    SortServerList(list, &state, 0, "numplayers", SortInteger);  // descending by players
    EXPECT_EQ(order(), (std::vector<std::string>{"Alpha/5", "beta/3", "Carl/2", "beta/1"}));
    SortServerList(list, &state, 1, "hostname", SortTextNoCase);
    EXPECT_EQ(order(), (std::vector<std::string>{"Alpha/5", "beta/1", "beta/3", "Carl/2"}))
        << "names ascending; equal names by players, ascending as the current sort";
    SortServerList(list, &state, 1, "hostname", SortText);
    EXPECT_EQ(order(), (std::vector<std::string>{"Alpha/5", "Carl/2", "beta/1", "beta/3"}))
        << "with case, capitals first; the same key again keeps players as the tie-break";
    // Turning the direction reverses the ties too: beta/3 now comes before beta/1.
    SortServerList(list, &state, 0, "hostname", SortText);
    EXPECT_EQ(order(), (std::vector<std::string>{"beta/3", "beta/1", "Carl/2", "Alpha/5"}));
}

TEST_F(ServerSortTest, FloatValuesThatAreNoNumberSortFirstAndLongKeysAreCut) {
    const char* values[] = {"2.5", "nan", "-1", "10"};
    for (const char* v : values) {
        ServerRec* s = make();
        ServerRecSetString(s, "racedist", v);
        // The host name repeats the value so that the final order can be read back as text.
        ServerRecSetString(s, "hostname", v);
        DynArrayPush(list, &s);
    }
    // The order must be numeric: compared as text, "10" would come before "2.5".
    SortServerList(list, &state, 1, "racedist", SortFloat);
    std::vector<std::string> names;
    for (int i = 0; i < DynArrayCount(list); ++i) {
        names.push_back(ServerRecString(*static_cast<ServerRec**>(DynArrayAt(list, i)), "hostname", ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"nan", "-1", "2.5", "10"}));

    const std::string longKey(300, 'k');
    // No record has this key; only the copy kept in the state matters, cut from 300 to 255
    // characters.
    SortServerList(list, &state, 1, longKey.c_str(), SortText);
    EXPECT_EQ(std::string(state.currentKey), std::string(255, 'k'));
}

}  // namespace
}  // namespace mv2::online
