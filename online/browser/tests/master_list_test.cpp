/*
 * Runs the link to the master server against a simulated master. A test sets up what the master
 * will say, starts a request on the link and ticks both sides through thinkUntil, which pumps the
 * master before the link reads. The link reports through onEvent into a shared event list, and the
 * checks compare that list, the link's server records and the bytes the master received. Events
 * pile up across phases, so a test that reuses the link clears them before the next phase. The LAN
 * test puts simulated game servers in the master's place.
 */
#include "online/browser/master_list.h"

#include "online/browser/string_pool.h"
#include "online/browser/tests/service_fixture.h"
#include "online/core/challenge_text.h"
#include "testing/online/game_server_sim.h"
#include "testing/online/udp_port_block.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <string>
#include <vector>

namespace mv2::online {
namespace {

using testing::MasterListService;

// One callback as the link made it. The record is kept by pointer, so a check reads what the
// record holds at the time of the check, not at the time of the event.
struct Event {
    int event;
    ServerRec* server;
};

// Owns one link and its event log for the length of a test. Tests may free and set up the link
// again, as long as it is in a state TearDown can free.
class MasterListTest : public BrowsingServiceTest {
protected:
    // The base fixture comes first because the link is set up on top of its services. Passing this
    // as user data is what lets the static callback find the event list. The two key types make
    // the master send numplayers and hostport as numbers, while the other keys stay text.
    void SetUp() override {
        BrowsingServiceTest::SetUp();
        ASSERT_TRUE(ListLinkInit(&link, "mv2ktrow", "mv2ktrow", secretKey, 0, &onEvent, this));
        master.setKeyType("numplayers", MasterListService::Byte);
        master.setKeyType("hostport", MasterListService::Short);
    }
    // Freeing the link has to come first: its records hold pooled strings, and the count reaches
    // zero only when these are given back. A count above zero here means that some path in the
    // test kept a string reference.
    void TearDown() override {
        ListLinkFree(&link);
        EXPECT_EQ(PoolCount(), 0);
        PoolDropIfEmpty();
        BrowsingServiceTest::TearDown();
    }
    static void onEvent(MasterListLink*, int event, ServerRec* server, void* user) {
        static_cast<MasterListTest*>(user)->events.push_back({event, server});
    }
    // Ticks until the condition holds or the link reports an error (bounded).
    int thinkUntil(const std::function<bool()>& done, int limit = 200) {
        // The condition is tested before each tick, so one that already holds costs no tick.
        // Running out of ticks also returns BrowserNoError, so the checks after the call must show
        // that the condition was met. The default limit of 200 ticks at 10 ms covers 2000 ms of
        // test time.
        for (int i = 0; i < limit && !done(); ++i) {
            pumpAll();
            if (int error = ListLinkThink(&link)) return error;
            clock.advanceMs(10);
        }
        return BrowserNoError;
    }
    std::vector<int> eventKinds() const {
        std::vector<int> kinds;
        for (const Event& e : events) kinds.push_back(e.event);
        return kinds;
    }
    // The array stores pointers to records, so the element address is dereferenced once more. The
    // index is not checked here; tests assert count() first.
    ServerRec* at(int i) { return *static_cast<ServerRec**>(DynArrayAt(link.servers, i)); }
    int count() const { return DynArrayCount(link.servers); }
    bool listed() const { return link.state == ListConnected; }

    // The address stays in network byte order, as inet_addr returns it, while the port is given as
    // a plain number such as 7001.
    static MasterListService::Server server(uint8_t flags, const char* ip, uint16_t port) {
        MasterListService::Server s;
        s.flags = flags;
        s.ip = inet_addr(ip);
        s.port = port;
        return s;
    }

    MasterListLink link{};
    std::vector<Event> events;
};

constexpr const char* keyText = "\\hostname\\numplayers\\hostport\\mapname";

// Three records cover the range of a list entry: one with list values, one with nothing beyond its
// address, and one with nearly all optional parts.
TEST_F(MasterListTest, ListBringsKeysSharedValuesAndRecords) {
    master.setQueryFlags(0x80);
    // "Lake" is in this table, so the first server's mapname can travel as an index. "Sea" is not,
    // so the third server has to carry the text itself.
    master.setSharedValues({"Lake", "River"});
    MasterListService::Server a = server(0x11 | 0x40, "127.0.0.1", 7001);
    a.values = {{"hostname", "Alpha"}, {"numplayers", "3"}, {"hostport", "27520"}, {"mapname", "Lake"}};
    MasterListService::Server b = server(0x00, "10.1.1.2", 0);
    // This record brings its own port, a private address and port, an ICMP address, list values
    // and extra pairs. The fields must be read in the right order, or the later checks on at(2)
    // see shifted bytes.
    MasterListService::Server c = server(0x10 | 0x02 | 0x20 | 0x08 | 0x40 | 0x80, "203.0.113.9", 7003);
    c.privateIp = inet_addr("192.168.1.9");
    c.privatePort = 7004;
    c.icmpIp = inet_addr("203.0.113.1");
    c.values = {{"hostname", "Gamma"}, {"numplayers", "0"}, {"hostport", "27530"}, {"mapname", "Sea"}};
    c.pairs = {{"gamemode", "openplaying"}, {"password", "0"}};
    for (const auto& s : {a, b, c}) master.addServer(s);

    ASSERT_EQ(ListLinkRequestList(&link, keyText, "numplayers>0", ListOptionServerList), BrowserNoError);
    ASSERT_EQ(thinkUntil([&] { return listed(); }), BrowserNoError);

    ASSERT_EQ(master.requests().size(), 1u);
    const MasterListService::Request& r = master.requests()[0];
    EXPECT_EQ(r.firstGameName, "mv2ktrow");
    EXPECT_EQ(r.secondGameName, "mv2ktrow");
    EXPECT_EQ(r.filter, "numplayers>0");
    // The backslash-separated key text reaches the master as four separate names, in the order
    // given.
    EXPECT_EQ(r.keys, (std::vector<std::string>{"hostname", "numplayers", "hostport", "mapname"}));
    EXPECT_EQ(r.options, 0u);
    EXPECT_EQ(r.gameVersion, 0u);
    ASSERT_EQ(r.challenge.size(), 8u);
    // The challenge bytes are visible ASCII characters, 33 to 126. From the second byte on, the
    // low bit must equal the parity bit computed for that position; the first byte has no such
    // rule here.
    for (int i = 0; i < 8; ++i) {
        EXPECT_GE(r.challenge[i], 33);
        EXPECT_LE(r.challenge[i], 126);
        if (i > 0) {
            EXPECT_EQ(r.challenge[i] & 1, OnlineChallengeParityBit(r.challenge.data(), i));
        }
    }
    // The first two bytes hold the length of the whole request, high byte first and themselves
    // included. A request of 300 bytes would start with 1 and 44, since 1 * 256 + 44 = 300.
    EXPECT_EQ(r.bytes[0] << 8 | r.bytes[1], static_cast<int>(r.bytes.size()));

    // The order matters: our own address is known before the first record is reported, and
    // completion comes after the last one.
    EXPECT_EQ(eventKinds(), (std::vector<int>{ListPublicAddressKnown, ListServerAdded, ListServerAdded, ListServerAdded,
                                              ListComplete}));
    EXPECT_EQ(link.publicAddress, inet_addr("127.0.0.1")) << "the master saw us on loopback";
    EXPECT_EQ(link.masterQueryFlags, 0x80);
    ASSERT_EQ(count(), 3);
    EXPECT_STREQ(ServerRecString(at(0), "hostname", ""), "Alpha");
    EXPECT_EQ(ServerRecInt(at(0), "numplayers", -1), 3);
    EXPECT_EQ(ServerRecInt(at(0), "hostport", -1), 27520);
    EXPECT_STREQ(ServerRecString(at(0), "mapname", ""), "Lake") << "a shared value";
    EXPECT_EQ(ServerRecPublicQueryPort(at(0)), 7001) << "flag 0x10 carries its own port";
    EXPECT_EQ(at(0)->stateFlags, ServerHasListKeys);
    EXPECT_EQ(ServerRecPublicQueryPort(at(1)), 6500) << "without it, the default port";
    EXPECT_EQ(at(1)->stateFlags, 0) << "no values and no pairs";
    EXPECT_STREQ(ServerRecString(at(1), "hostname", "-"), "-");
    EXPECT_STREQ(ServerRecPrivateAddressText(at(2)), "192.168.1.9");
    // The record keeps the private port in network byte order, hence the ntohs.
    EXPECT_EQ(ntohs(at(2)->privatePort), 7004);
    EXPECT_EQ(at(2)->icmpAddress, inet_addr("203.0.113.1"));
    EXPECT_STREQ(ServerRecString(at(2), "mapname", ""), "Sea") << "a text of its own";
    EXPECT_STREQ(ServerRecString(at(2), "gamemode", ""), "openplaying");
    // The list values give ServerHasListKeys and the pairs add ServerHasAllKeys. The first server
    // had no pairs and so has the first flag alone.
    EXPECT_EQ(at(2)->stateFlags, ServerHasListKeys | ServerHasAllKeys);
}

TEST_F(MasterListTest, TheMasterIsChosenByTheGameNamesHash) {
    // A name whose hash modulo 20 is 7, found by the formula itself.
    std::string name;
    for (int i = 0; name.empty(); ++i) {
        const std::string candidate = "game" + std::to_string(i);
        uint32_t h = 0;
        // The arithmetic wraps at 32 bits, which is part of the formula. For "ga", 'g' gives 103,
        // then 'a' gives 97 - 103 * 1664117991, which wraps to 394538864.
        for (char ch : candidate) h = static_cast<uint32_t>(ch) - h * 1664117991u;
        if (h % 20 == 7) name = candidate;
    }
    // The link from SetUp was made with another game name, so it is freed before the same object
    // is set up again. TearDown then frees the second one.
    ListLinkFree(&link);
    ASSERT_TRUE(ListLinkInit(&link, name.c_str(), name.c_str(), secretKey, 0, &onEvent, this));
    // The lookup of the master's name happens inside this call, so the asked name can be checked
    // without a tick.
    ASSERT_EQ(ListLinkRequestList(&link, "", "", ListOptionNoList), BrowserNoError);
    ASSERT_FALSE(askedNames().empty());
    EXPECT_EQ(askedNames().back(), name + ".ms7.test");
    EXPECT_EQ(ListLinkMasterNumber(name.c_str()), 7);
}

// An error text still leaves the link in the connected state, so listed() ends the wait. The error
// event stands where ListComplete would have been.
TEST_F(MasterListTest, ErrorPortEndsTheListWithItsText) {
    master.setErrorText("Unknown game");
    ASSERT_EQ(ListLinkRequestList(&link, keyText, "", ListOptionServerList), BrowserNoError);
    ASSERT_EQ(thinkUntil([&] { return listed(); }), BrowserNoError);
    EXPECT_EQ(eventKinds(), (std::vector<int>{ListPublicAddressKnown, ListErrorEvent}));
    EXPECT_STREQ(link.errorText, "Unknown game");
    ListLinkDisconnect(&link);
    EXPECT_STREQ(link.errorText, "Unknown game") << "the text outlives the buffer it came in";
}

TEST_F(MasterListTest, PushesUpdateTheListAndKeepAlivesGoBackUnchanged) {
    MasterListService::Server a = server(0x11 | 0x40, "127.0.0.1", 7001);
    a.values = {{"hostname", "Alpha"}};
    master.addServer(a);
    ASSERT_EQ(ListLinkRequestList(&link, "\\hostname", "", ListOptionServerList), BrowserNoError);
    ASSERT_EQ(thinkUntil([&] { return listed(); }), BrowserNoError);
    // Drops the events of the first list, so that the indexes and counts below start with the
    // pushes.
    events.clear();

    // The first two bytes are the length, 9, which counts itself, the type byte 3 and the six
    // bytes of content. The zero in the middle shows that the content is handled as bytes, not as
    // text.
    const std::vector<uint8_t> keepAlive = {0, 9, 3, 'p', 'i', 'n', 'g', 0, 42};
    master.sendRawMessage(keepAlive);
    a.values["hostname"] = "Alpha Two";
    master.pushServer(a);  // known: updated
    MasterListService::Server b = server(0x11 | 0x80, "127.0.0.2", 7002);
    b.pairs = {{"hostname", "Beta"}};
    master.pushServer(b);  // new: added, then updated
    master.removeServer(a.ip, a.port);
    // Four events come from four messages: the keep-alive gives none, the update of the known
    // server one, the new server two and the removal one.
    ASSERT_EQ(thinkUntil([&] { return events.size() >= 4; }), BrowserNoError);
    EXPECT_EQ(eventKinds(),
              (std::vector<int>{ListServerUpdated, ListServerAdded, ListServerUpdated, ListServerRemoved}));
    EXPECT_STREQ(ServerRecString(events[0].server, "hostname", ""), "Alpha Two");
    ASSERT_EQ(count(), 1);
    EXPECT_STREQ(ServerRecString(at(0), "hostname", ""), "Beta");
    // The link's reply to the keep-alive may need another tick to reach the master, so this waits
    // for it separately.
    ASSERT_EQ(thinkUntil([&] { return !master.messages().empty(); }), BrowserNoError);
    EXPECT_EQ(master.messages()[0].bytes, keepAlive) << "byte for byte";

    // A record request comes back as a push.
    ASSERT_EQ(ListLinkRequestServer(&link, at(0)), BrowserNoError);
    // Nothing is pumped between the request and this line, so the master has the record in its
    // list before it handles the request.
    master.addServer(b);
    events.clear();
    ASSERT_EQ(thinkUntil([&] { return !events.empty(); }), BrowserNoError);
    EXPECT_EQ(eventKinds(), std::vector<int>{ListServerUpdated});
    const auto& request = master.messages().back().bytes;
    // Length 9, type 1, the four address bytes, then the port high byte first: 0x1B5A is 7002.
    EXPECT_EQ(request, (std::vector<uint8_t>{0, 9, 1, 127, 0, 0, 2, 0x1B, 0x5A}));

    // A message of the largest length still fits the buffer; the next one follows it.
    MasterListService::Server big = server(0x11 | 0x80, "127.0.0.3", 7003);
    // The overhead adds up to 14 bytes, so the value has 4096 - 14 = 4082 characters and the
    // message is exactly 4096 bytes long.
    const size_t recordOverhead = 3 + 1 + 4 + 2 + 1 + 1 + 1 + 1;  // header, flags, ip, port, "k", NUL, NUL, end NUL
    big.pairs = {{"k", std::string(4096 - recordOverhead, 'v')}};
    master.pushServer(big);
    // The removal is queued right behind the large message. It is understood only if the link
    // consumes exactly 4096 bytes before it.
    master.removeServer(b.ip, b.port);
    events.clear();
    ASSERT_EQ(thinkUntil([&] { return events.size() >= 3; }), BrowserNoError);
    EXPECT_EQ(eventKinds(), (std::vector<int>{ListServerAdded, ListServerUpdated, ListServerRemoved}));
    EXPECT_EQ(std::string(ServerRecString(events[0].server, "k", "")).size(), 4096 - recordOverhead);
}

// Bytes of a reply body after our address: the key list and shared values given,
// then whatever follows.
std::vector<uint8_t> body(std::vector<std::pair<uint8_t, std::string>> keys, std::vector<std::string> shared,
                          const std::vector<uint8_t>& rest) {
    // Both counts take one byte. With the key {0, "hostname"} and the shared value "one" this
    // gives 1, 0, "hostname" and its NUL, 1, "one" and its NUL, 16 bytes in all before the rest.
    std::vector<uint8_t> out = {static_cast<uint8_t>(keys.size())};
    for (const auto& [type, name] : keys) {
        out.push_back(type);
        out.insert(out.end(), name.begin(), name.end() + 1);
    }
    out.push_back(static_cast<uint8_t>(shared.size()));
    for (const std::string& v : shared) out.insert(out.end(), v.begin(), v.end() + 1);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// A record of flags 0x40 at 127.0.0.1 with one text value: inline, or an index.
std::vector<uint8_t> goodRecord() { return {0x40, 127, 0, 0, 1, 0xFF, 'o', 'k', 0}; }

// Where a case has a good record, it stands ahead of the fault, so the test sees both the refusal
// and that the record already read survives it.
TEST_F(MasterListTest, HostileRepliesAreRefusedAndKeepWhatWasListed) {
    std::vector<uint8_t> unterminated = goodRecord();
    unterminated.insert(unterminated.end(), {0x80, 127, 0, 0, 2});
    // 5000 characters are more than the 4096 bytes of the largest message tested above, so the
    // link has to give up with a data error instead of waiting for the NUL.
    unterminated.insert(unterminated.end(), 5000, 'k');  // a key that never ends
    std::vector<uint8_t> badIndex = goodRecord();
    // In the value position 0xFF announces inline text, as in goodRecord, and another byte is an
    // index. With one shared value only index 0 exists.
    badIndex.insert(badIndex.end(), {0x40, 127, 0, 0, 2, 5});  // value index 5 of one shared value
    std::vector<uint8_t> cut = goodRecord();
    // The flags and two of the four address bytes arrive. This alone is no error, since more could
    // follow; the close makes it one.
    cut.insert(cut.end(), {0x40, 127, 0});
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        // Set for bodies that are merely incomplete. They end in BrowserConnectionError, while
        // bodies that are wrong in themselves give BrowserDataError without a close.
        bool closeAfter;
        int error;
        bool oneListed;  // a good record comes before the fault
    } cases[] = {
        {"key that never ends", body({{0, "hostname"}}, {}, unterminated), false, BrowserDataError, true},
        {"shared value index past the table", body({{0, "hostname"}}, {"one"}, badIndex), false, BrowserDataError,
         true},
        {"unknown key type", body({{0, "hostname"}, {7, "mapname"}}, {}, {}), false, BrowserDataError, false},
        {"record cut by the master closing", body({{0, "hostname"}}, {}, cut), true, BrowserConnectionError, true},
        {"huge key count, then the end", {255, 0, 'a', 0}, true, BrowserConnectionError, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        master.setBodyOverride(c.body);
        events.clear();
        // A disconnect keeps the listed servers, so the previous case's record is removed here.
        // Otherwise the count of one below would not belong to this case.
        ListLinkFreeServers(&link);
        ASSERT_EQ(ListLinkRequestList(&link, "\\hostname", "", ListOptionServerList), BrowserNoError);
        int error = BrowserNoError;
        // thinkUntil cannot close the connection partway, so the loop is written out. The close
        // comes in the sixth round, after the link has had five ticks to read what was sent.
        for (int i = 0; i < 100 && error == BrowserNoError; ++i) {
            pumpAll();
            if (i == 5 && c.closeAfter) master.closeConnections();
            error = ListLinkThink(&link);
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(link.state, ListDisconnected);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().event, ListDisconnectedEvent);
        if (c.oneListed) {
            ASSERT_EQ(count(), 1) << "the server read before the fault stays";
            EXPECT_STREQ(ServerRecString(at(0), "hostname", ""), "ok");
        }
    }
}

TEST_F(MasterListTest, MalformedMessagesAreRefused) {
    // The first two bytes are the length. 0x1001 is 4097, one more than the largest message; 2 is
    // less than the three header bytes; 7 leaves a removal without its two port bytes; 6 ends a
    // push after two address bytes.
    const struct {
        const char* name;
        std::vector<uint8_t> message;
    } cases[] = {
        {"longer than the buffer", {0x10, 0x01, 2}},
        {"shorter than its own header", {0x00, 0x02, 2}},
        {"removal without a port", {0x00, 0x07, 4, 127, 0, 0, 1}},
        {"push cut inside its record", {0x00, 0x06, 2, 0x10, 127, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused message disconnects the link, so each case needs a new connection.
        // ListOptionNoList brings it to the connected state without servers.
        ASSERT_EQ(ListLinkRequestList(&link, "", "", ListOptionNoList), BrowserNoError);
        ASSERT_EQ(thinkUntil([&] { return listed(); }), BrowserNoError);
        master.sendRawMessage(c.message);
        // The condition never holds, so the call returns early only through an error. If the link
        // accepted the message, 20 ticks would pass and BrowserNoError would fail the check.
        EXPECT_EQ(thinkUntil([] { return false; }, 20), BrowserDataError);
        EXPECT_EQ(link.state, ListDisconnected);
    }
}

// The reply is plain text in place of a list, so no public address event comes first. The "Query
// Error: " prefix is removed before the text is stored.
TEST_F(MasterListTest, QueryErrorTextFromAClosingMasterIsReported) {
    master.setQueryErrorReply("Query Error: no such game");
    ASSERT_EQ(ListLinkRequestList(&link, keyText, "", ListOptionServerList), BrowserNoError);
    EXPECT_EQ(thinkUntil([] { return false; }), BrowserConnectionError);
    EXPECT_EQ(eventKinds(), (std::vector<int>{ListErrorEvent, ListDisconnectedEvent}));
    EXPECT_STREQ(link.errorText, "no such game");
}

TEST_F(MasterListTest, LanSearchFindsServersOnThePortsItProbes) {
    // Three servers: two inside the 501 probed ports, one just past them. Every port
    // of the run is the test's own: no server of another test can answer there.
    testing::UdpPortBlock lan(502);
    ASSERT_TRUE(lan.ok());
    // The block holds all 502 ports; a port is released just before the simulated server binds it,
    // which keeps the time it is free short.
    const auto server = [&](int index) {
        lan.release(index);
        return std::make_unique<testing::GameServerSim>("127.0.0.1", lan.port(index));
    };
    // Offsets 0 and 450 lie inside the probed range of 0 to 500, and 501 is the first one beyond
    // it.
    const std::unique_ptr<testing::GameServerSim> first = server(0), second = server(450), outside = server(501);
    ASSERT_TRUE(first->ok() && second->ok() && outside->ok());
    const uint16_t start = lan.port(0);
    // thinkUntil now drives these three servers through pumpAll. The lambdas refer to local
    // variables, so they must not be called once this test body has ended.
    pumps = {[&] { first->pump(); }, [&] { second->pump(); }, [&] { outside->pump(); }};

    // The range asked for ends at start + 1000, yet the search stops after 501 ports, which the
    // silence of the outside server shows.
    ASSERT_EQ(ListLinkSearchLan(&link, start, start + 1000, 1), BrowserNoError);
    EXPECT_EQ(link.state, ListLanSearch);
    ASSERT_EQ(thinkUntil([&] { return link.state != ListLanSearch; }, 300), BrowserNoError);
    ASSERT_EQ(count(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(at(i)->masterFlags, MasterLanServer);
    EXPECT_TRUE(outside->received().empty()) << "port start + 501 is not probed";
    ASSERT_EQ(first->received().size(), 1u);
    EXPECT_EQ(first->received()[0].bytes, (std::vector<uint8_t>{0xFE, 0xFD, 0x02, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventKinds(), (std::vector<int>{ListServerAdded, ListServerAdded, ListComplete}));

    // A second search hears the same servers again and adds nothing.
    ASSERT_EQ(ListLinkSearchLan(&link, start, start + 1000, 0), BrowserNoError);
    ASSERT_EQ(thinkUntil([&] { return link.state != ListLanSearch; }, 300), BrowserNoError);
    EXPECT_EQ(count(), 2);
    // The last argument selects the probe: 1 sent the binary packet checked above, 0 sends this
    // text.
    const auto& probe = first->received().back().bytes;
    EXPECT_EQ(std::string(probe.begin(), probe.end()), "\\echo\\test");
}

}  // namespace
}  // namespace mv2::online
