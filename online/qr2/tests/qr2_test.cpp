/*
 * Drives a query-and-reporting host on a loopback socket against a simulated master server and
 * plain UDP clients, and checks the bytes and the timing they see. Race supplies the host's keys
 * and records what the callbacks report, reached through the user pointer. Nothing runs in the
 * background: a test moves packets by calling runFor, drainHost or master.pump, and the library's
 * time passes only when the fake clock is advanced. The last two tests need no host and call the
 * reply and challenge functions directly.
 */
#include "online/qr2/qr2.h"

#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/key_names.h"
#include "online/core/online_clock.h"
#include "online/natneg/natneg.h"
#include "online/qr2/qr2_challenge_response.h"
#include "testing/fake_clock.h"
#include "testing/online/natneg_service.h"
#include "testing/online/qr2_master_service.h"
#include "testing/online/udp_endpoint.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mv2::online {
namespace {

using testing::Qr2MasterService;
using testing::UdpAddress;
using testing::UdpEndpoint;

// A host with a race of three riders, described by the callbacks the way the
// multiplayer engine's reporting does.
struct Race {
    std::vector<std::string> players = {"Ana", "Ben", "Cy"};
    std::vector<int> serverKeys = {1, 3, 4, 5, 6, 8, 10, 11};
    std::vector<int> playerKeys = {21, 24};
    std::string mapname = "Lake Loop";
    std::vector<int> errors;
    std::vector<std::string> errorTexts;
    std::vector<uint32_t> cookies;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::pair<uint32_t, uint16_t>> publicAddresses;
    int connected = 0;

    // Key 11 appends nothing, which exercises the empty value that the reply code then puts in its
    // place.
    static void serverKey(int key, QR2ReplyBuffer* b, void* user) {
        auto* race = static_cast<Race*>(user);
        switch (key) {
            case 1: qr2_reply_add_string(b, "Harbour Sprint"); break;
            case 3: qr2_reply_add_string(b, "2.00"); break;
            case 4: qr2_reply_add_int(b, 27520); break;
            case 5: qr2_reply_add_string(b, race->mapname.c_str()); break;
            case 6: qr2_reply_add_string(b, "row"); break;
            case 8: qr2_reply_add_int(b, static_cast<int>(race->players.size())); break;
            case 10: qr2_reply_add_int(b, 8); break;
            case 11: break;  // left empty
            default: qr2_reply_add_string(b, ""); break;
        }
    }
    // Keys 21 and 1 both give the name, so a query can ask for it by either id. An index past the
    // riders, or another key, appends nothing and goes out as an empty value.
    static void playerKey(int key, int index, QR2ReplyBuffer* b, void* user) {
        auto* race = static_cast<Race*>(user);
        if (index >= static_cast<int>(race->players.size())) return;
        if (key == 21 || key == 1) qr2_reply_add_string(b, race->players[index].c_str());
        if (key == 24) qr2_reply_add_int(b, 40 + index);
    }
    static void keyList(int section, QR2KeyList* list, void* user) {
        auto* race = static_cast<Race*>(user);
        for (int k : section == 0 ? race->serverKeys : section == 1 ? race->playerKeys : std::vector<int>{}) {
            qr2_keylist_append(list, k);
        }
    }
    static int count(int section, void* user) {
        return section == 1 ? static_cast<int>(static_cast<Race*>(user)->players.size()) : 0;
    }
    static void addError(int code, const char* text, void* user) {
        static_cast<Race*>(user)->errors.push_back(code);
        static_cast<Race*>(user)->errorTexts.push_back(text);
    }
};

class Qr2Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(master.ok());
        ASSERT_TRUE(host.ok());
        OnlineSetClock(&clock);
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.masterHost = "127.0.0.1";
        e.masterPort = master.address().port;
        OnlineSetEndpoints(e);
    }
    void TearDown() override {
        // A test that shuts its record down itself sets it to null so that this does not do it a
        // second time.
        if (record) qr2_shutdown(record);
        NNFreeNegotiateList();
        // The clock is a member of the fixture and dies with it, so the library must let go of it
        // here.
        OnlineSetClock(nullptr);
        OnlineResetEndpoints();
        SetHostResolver(nullptr);
    }
    void start(int isPublic = 1) {
        ASSERT_EQ(qr2_init_socket(&record, host.fd(), host.address().port, "mv2ktrow", "Xy7pQ2", isPublic, 1,
                                  &Race::serverKey, &Race::playerKey, nullptr, &Race::keyList, &Race::count,
                                  &Race::addError, &race),
                  QR2Started);
    }
    // The host program: what reaches its socket goes to query and reporting.
    void drainHost() {
        while (auto d = host.receive()) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            // ip is already in network order and is copied as it is; the port is in host order and
            // needs htons.
            from.sin_addr.s_addr = d->from.ip;
            from.sin_port = htons(d->from.port);
            qr2_parse_queryA(record, d->bytes.data(), static_cast<int>(d->bytes.size()), &from);
        }
    }
    // Frames of 100 ms: the host polls, the master answers.
    void runFor(uint32_t ms) {
        // The order lets a heartbeat, the master's answer and the host's handling of it fall into
        // one frame. The clock moves last, so runFor(100) is exactly one poll at the current time,
        // and runFor(300) polls at 0, 100 and 200 ms from now.
        for (uint32_t t = 0; t < ms; t += 100) {
            qr2_poll(record);
            master.pump(clock.milliseconds());
            drainHost();
            clock.advanceMs(100);
        }
    }
    // A client's query from its own socket, after proving its address.
    std::vector<std::vector<uint8_t>> ask(UdpEndpoint& client, std::vector<uint8_t> lists, bool verify = true) {
        // Two fixed bytes, type 0 for a query, then four bytes that the host repeats in its reply
        // so the asker can match the two.
        std::vector<uint8_t> query = {0xFE, 0xFD, 0x00, 1, 2, 3, 4};
        if (verify) {
            client.sendTo(host.address(), {0xFE, 0xFD, 0x09, 1, 2, 3, 4});
            drainHost();
            auto challenge = client.receive();
            // Seven is the least a challenge can have: type 9, the four repeated bytes, one digit
            // and a NUL. Without one the result is empty, the same as for an unanswered query.
            if (!challenge || challenge->bytes.size() < 7 || challenge->bytes[0] != 9) return {};
            // The challenge is decimal text. Going through stoll and the cast also takes a
            // negative number: "-2" would be sent back as FF FF FF FE.
            const uint32_t value = static_cast<uint32_t>(
                std::stoll(std::string(challenge->bytes.begin() + 5, challenge->bytes.end() - 1)));
            for (int shift = 24; shift >= 0; shift -= 8) query.push_back(uint8_t(value >> shift));
        }
        // A list is a count and that many ids, for server, players and teams in turn; 255 asks for
        // all keys and has no ids. A further byte of 1 asks for a split reply.
        query.insert(query.end(), lists.begin(), lists.end());
        client.sendTo(host.address(), query);
        drainHost();
        std::vector<std::vector<uint8_t>> replies;
        while (auto d = client.receive()) replies.push_back(d->bytes);
        return replies;
    }

    testing::FakeClock clock{1000};
    Qr2MasterService master{"Xy7pQ2"};
    UdpEndpoint host{"127.0.0.1", 0};
    Race race;
    qr2_record* record = nullptr;
};

TEST_F(Qr2Test, HeartbeatsReportTheRaceAndGiveUpWaitingForTheMaster) {
    start();
    runFor(100);
    ASSERT_EQ(master.heartbeats().size(), 1u);
    const Qr2MasterService::Heartbeat first = master.heartbeats()[0];
    EXPECT_EQ(first.value("statechanged"), "3") << "the first one asks for the master's challenge";
    EXPECT_EQ(first.value("localport"), std::to_string(host.address().port));
    EXPECT_EQ(first.value("natneg"), "1");
    EXPECT_EQ(first.value("gamename"), "mv2ktrow");
    EXPECT_EQ(first.value("hostname"), "Harbour Sprint");
    EXPECT_EQ(first.value("gamever"), "2.00");
    EXPECT_TRUE(first.has("gamemode")) << "an empty value keeps its place";
    EXPECT_FALSE(first.has("publicip")) << "no public-address callback";
    EXPECT_EQ(first.players, 3);
    EXPECT_EQ(first.playerKeys, (std::vector<std::string>{"player_", "ping_"}));
    EXPECT_EQ(first.playerValues, (std::vector<std::string>{"Ana", "40", "Ben", "41", "Cy", "42"}));
    EXPECT_EQ(first.teams, 0);
    EXPECT_EQ(master.malformed(), 0);

    // Unanswered: again every 10 s, then the error 10 s after the third.
    runFor(31000);
    ASSERT_EQ(master.heartbeats().size(), 3u);
    EXPECT_GT(master.heartbeats()[1].atMs - first.atMs, 10000u);
    // Frames are 100 ms apart, so a resend after more than 10,000 ms lands at 10,100 at the
    // earliest; the upper bound allows one frame more.
    EXPECT_LT(master.heartbeats()[1].atMs - first.atMs, 10300u);
    EXPECT_GT(master.heartbeats()[2].atMs - first.atMs, 20000u);
    ASSERT_EQ(race.errors, std::vector<int>{QR2ErrorNoChallenge});
    EXPECT_EQ(race.errorTexts[0], "No challenge value was received from the master server.");
    EXPECT_EQ(master.keepalives(), 0) << "each heartbeat counts as a keepalive";

    // Then routine heartbeats every 60 s, and a keepalive when 20 s passed without one.
    runFor(70000);
    // The third heartbeat was a little after 20 s and this run ends near 101 s, so just one 60 s
    // heartbeat falls in it, and the wait for it leaves room for two keepalives.
    ASSERT_EQ(master.heartbeats().size(), 4u);
    EXPECT_FALSE(master.heartbeats()[3].has("statechanged"));
    EXPECT_GE(master.heartbeats()[3].atMs - master.heartbeats()[2].atMs, 60000u);
    EXPECT_GE(master.keepalives(), 2);
}

TEST_F(Qr2Test, TheMastersChallengeIsAnsweredAndNamesThePublicAddress) {
    master.setChallenge(true, 0x80, testing::udpAddress("1.2.3.4", 5678));
    start();
    qr2_register_publicaddress_callback(record, [](uint32_t ip, uint16_t port, void* user) {
        static_cast<Race*>(user)->publicAddresses.push_back({ip, port});
    });
    runFor(300);
    EXPECT_EQ(master.challengesSent(), 1);
    EXPECT_EQ(master.responsesVerified(), 1);
    ASSERT_EQ(race.publicAddresses.size(), 1u);
    EXPECT_EQ(race.publicAddresses[0].first, inet_addr("1.2.3.4"));
    EXPECT_EQ(race.publicAddresses[0].second, 5678);
    EXPECT_EQ(record->masterOptions, 0x80);
    EXPECT_EQ(record->masterContact, 0);

    // A change 3 s after a heartbeat waits for the 10 s spacing.
    runFor(3000);
    qr2_send_statechanged(record);
    const size_t before = master.heartbeats().size();
    // The frames so far add up to 3.3 s, so this run's last poll is 9.7 s after the first one, and
    // the next second crosses the 10 s mark.
    runFor(6500);
    EXPECT_EQ(master.heartbeats().size(), before) << "not earlier";
    runFor(1000);
    ASSERT_EQ(master.heartbeats().size(), before + 1);
    const auto& changed = master.heartbeats().back();
    // 1 marks a change, where the first heartbeat has 3 and the one at shutdown 2.
    EXPECT_EQ(changed.value("statechanged"), "1");
    // 0x04030201 in decimal: the bytes 1, 2, 3, 4 in memory, read as a little-endian integer.
    EXPECT_EQ(changed.value("publicip"), "67305985") << "1.2.3.4 as the host reads it";
    EXPECT_EQ(changed.value("publicport"), "5678");
    EXPECT_EQ(race.errors.size(), 0u);
}

TEST_F(Qr2Test, ALanRecordNeverTalksToTheMaster) {
    start(0);
    qr2_send_statechanged(record);
    // Long enough for a public host to have sent routine heartbeats and keepalives, so the silence
    // here means something.
    runFor(90000);
    qr2_shutdown(record);
    record = nullptr;
    master.pump(clock.milliseconds());
    EXPECT_TRUE(master.heartbeats().empty());
    EXPECT_EQ(master.keepalives(), 0);
}

TEST_F(Qr2Test, ShutdownSaysGoodbyeAndLeavesTheSocketOpen) {
    start();
    runFor(100);
    qr2_shutdown(record);
    record = nullptr;
    master.pump(clock.milliseconds());
    ASSERT_EQ(master.heartbeats().size(), 2u);
    const auto& last = master.heartbeats().back();
    EXPECT_EQ(last.value("statechanged"), "2");
    EXPECT_FALSE(last.has("hostname")) << "an exiting heartbeat carries no keys";
    EXPECT_EQ(last.bytes.back(), 0);
    // -1 stands for no player section at all, as opposed to a section with 0 players.
    EXPECT_EQ(last.players, -1);
    UdpEndpoint probe;
    probe.sendTo(host.address(), {1});
    EXPECT_TRUE(host.receive().has_value()) << "the socket still works";
}

TEST_F(Qr2Test, QueriesAreAnsweredWithTheKeysAskedFor) {
    start(0);
    UdpEndpoint client;
    // All server keys, no players, no teams, no options byte.
    auto replies = ask(client, {255, 0, 0});
    ASSERT_EQ(replies.size(), 1u);
    std::vector<uint8_t> expected = {0x00, 1, 2, 3, 4};
    for (const std::string text :
         {"hostname", "Harbour Sprint", "gamever", "2.00", "hostport", "27520", "mapname", "Lake Loop", "gametype",
          "row", "numplayers", "3", "maxplayers", "8", "gamemode", ""}) {
        expected.insert(expected.end(), text.begin(), text.end() + 1);
    }
    // The empty name that ends the server list. Zero counts for players and teams add no bytes,
    // not even a number of rows.
    expected.push_back(0);
    EXPECT_EQ(replies[0], expected);

    // Player keys 1 and 24 of three players: the count and six values, no names.
    replies = ask(client, {0, 2, 1, 24, 0});
    ASSERT_EQ(replies.size(), 1u);
    expected = {0x00, 1, 2, 3, 4, 0, 3};
    for (const std::string text : {"Ana", "40", "Ben", "41", "Cy", "42"}) {
        expected.insert(expected.end(), text.begin(), text.end() + 1);
    }
    EXPECT_EQ(replies[0], expected);

    // A key without a name is sent as "unknown".
    race.serverKeys = {40};
    replies = ask(client, {255, 0, 0});
    ASSERT_EQ(replies.size(), 1u);
    // Three zeros: the end of the name, the empty value that Race gives for key 40, and the end of
    // the list.
    const std::vector<uint8_t> unknown = {0x00, 1, 2, 3, 4, 'u', 'n', 'k', 'n', 'o', 'w', 'n', 0, 0, 0};
    EXPECT_EQ(replies[0], unknown);
}

TEST_F(Qr2Test, OnlyAnAskerThatProvedItsAddressIsAnswered) {
    start(0);
    UdpEndpoint client, other;
    EXPECT_TRUE(ask(client, {255, 255, 255, 1}, false).empty()) << "no challenge quoted";

    // A challenge answers only the address it was given to, once, within 4 s.
    client.sendTo(host.address(), {0xFE, 0xFD, 0x09, 1, 2, 3, 4});
    drainHost();
    auto challenge = client.receive();
    ASSERT_TRUE(challenge.has_value());
    const uint32_t value =
        static_cast<uint32_t>(std::stoll(std::string(challenge->bytes.begin() + 5, challenge->bytes.end() - 1)));
    std::vector<uint8_t> query = {0xFE, 0xFD, 0x00, 1, 2, 3, 4};
    for (int shift = 24; shift >= 0; shift -= 8) query.push_back(uint8_t(value >> shift));
    query.insert(query.end(), {255, 255, 255, 1});
    other.sendTo(host.address(), query);  // another address quoting it
    drainHost();
    EXPECT_FALSE(other.receive().has_value());
    // Nothing before this moved the clock, so the challenge is now 4.1 s old.
    clock.advanceMs(4100);
    qr2_poll(record);
    client.sendTo(host.address(), query);
    drainHost();
    EXPECT_FALSE(client.receive().has_value()) << "forgotten after 4 s";

    auto replies = ask(client, {1, 1, 0, 0});
    ASSERT_EQ(replies.size(), 1u);
    client.sendTo(host.address(), query);
    drainHost();
    EXPECT_FALSE(client.receive().has_value()) << "a challenge serves one query";

    // Short queries are dropped whole.
    for (const std::vector<uint8_t>& lists : std::vector<std::vector<uint8_t>>{{1}, {1, 1}, {0, 0}, {0, 0, 3, 1}}) {
        // One by one: the announced server id is missing; the player and team counts are missing;
        // the team count is missing; three team ids are announced but one is sent.
        EXPECT_TRUE(ask(client, lists).empty());
    }
    // Three zero counts are the shortest complete query. The answer also shows that the challenge
    // exchange still works after the drops.
    EXPECT_EQ(ask(client, {0, 0, 0}).size(), 1u);
}

// Reads a split reply as a client does: the packets' numbers and every value.
struct SplitReply {
    std::vector<int> numbers;
    bool last = false;
    std::vector<std::pair<std::string, std::string>> server;
    std::vector<std::string> players;  // "column row value"
};

SplitReply readSplit(const std::vector<std::vector<uint8_t>>& packets) {
    SplitReply out;
    for (const auto& p : packets) {
        // 14 in all: the type and four repeated bytes, then the eight letters of "splitnum" and
        // their NUL.
        size_t at = 5 + 9;  // header and "splitnum"
        if (p.size() <= at) continue;
        out.numbers.push_back(p[at] & 0x7F);
        out.last = out.last || (p[at] & 0x80);
        ++at;
        // Reads up to the NUL and steps over it. At the end of the packet it gives an empty text,
        // which also ends the loops below.
        auto text = [&] {
            std::string t;
            while (at < p.size() && p[at]) t.push_back(static_cast<char>(p[at++]));
            ++at;
            return t;
        };
        while (at < p.size()) {
            const int section = p[at++];
            if (section == 0) {
                // Only an empty name ends the section, so a key with an empty value, such as
                // gamemode, is kept. The loop reads the name and the body its value, which keeps
                // the two in step.
                for (std::string k = text(); !k.empty(); k = text()) out.server.emplace_back(k, text());
            } else {
                for (std::string column = text(); !column.empty(); column = text()) {
                    // A column that continues in another packet starts with the row it resumes at,
                    // so values keep their rider: a start of 30 makes the first value row 30.
                    int row = p[at++];
                    for (std::string v = text(); !v.empty(); v = text(), ++row) {
                        out.players.push_back(column + " " + std::to_string(row) + " " + v);
                    }
                }
            }
        }
    }
    return out;
}

TEST_F(Qr2Test, SplitRepliesCarryEveryKeyAndStopAtEightPackets) {
    start(0);
    UdpEndpoint client;
    auto replies = ask(client, {255, 255, 255, 1});
    ASSERT_EQ(replies.size(), 1u);
    SplitReply split = readSplit(replies);
    EXPECT_EQ(split.numbers, std::vector<int>{0});
    EXPECT_TRUE(split.last);
    EXPECT_EQ(split.server.size(), 8u);
    // A split reply goes column by column, unlike the rider-by-rider order of a plain one.
    EXPECT_EQ(split.players, (std::vector<std::string>{"player_ 0 Ana", "player_ 1 Ben", "player_ 2 Cy", "ping_ 0 40",
                                                       "ping_ 1 41", "ping_ 2 42"}));

    // Many riders with long names: the values spread over packets, each resumed.
    race.players.clear();
    for (int i = 0; i < 60; ++i) race.players.push_back("Rider number " + std::to_string(i) + std::string(20, 'x'));
    replies = ask(client, {255, 255, 255, 1});
    // The 60 names with their NULs take 2,150 bytes, more than one packet of 1,400 holds.
    ASSERT_GT(replies.size(), 1u);
    ASSERT_LE(replies.size(), 8u);
    split = readSplit(replies);
    EXPECT_TRUE(split.last);
    // 60 names and 60 pings. A value repeated or lost where one packet ends and the next resumes
    // would change the sum.
    EXPECT_EQ(split.players.size(), 120u) << "every name and ping once";
    for (const auto& p : replies) EXPECT_LE(p.size(), static_cast<size_t>(QR2ReplyCapacity));

    // Far too many for eight packets: the eighth goes out without the last-packet bit.
    for (int i = 0; i < 400; ++i) race.players.push_back("Another long rider name " + std::to_string(i));
    // The 460 names alone now need 13,240 bytes, and eight packets hold at most 11,200.
    replies = ask(client, {255, 255, 255, 1});
    ASSERT_EQ(replies.size(), 8u);
    split = readSplit(replies);
    EXPECT_EQ(split.numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(split.last);
}

TEST_F(Qr2Test, EchoesAnswerAnyoneWithNoMoreThanTheyBrought) {
    start(0);
    UdpEndpoint client;
    client.sendTo(host.address(), {0xFE, 0xFD, 0x02, 0, 0, 0, 0, 0});  // the LAN probe
    drainHost();
    auto echo = client.receive();
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->bytes, (std::vector<uint8_t>{0x05, 0, 0, 0, 0, 0}));
    std::vector<uint8_t> big = {0xFE, 0xFD, 0x02, 9, 9, 9, 9};
    big.insert(big.end(), 100, 'e');
    client.sendTo(host.address(), big);
    drainHost();
    echo = client.receive();
    ASSERT_TRUE(echo.has_value());
    // One type byte and four repeated bytes, with the 100 bytes of payload cut to 32.
    EXPECT_EQ(echo->bytes.size(), 5u + 32u);
}

TEST_F(Qr2Test, ClientMessagesAreAcknowledgedAlwaysAndHandledOnce) {
    master.setChallenge(true);
    start();
    qr2_register_clientmessage_callback(record, [](const uint8_t* data, int length, void* user) {
        static_cast<Race*>(user)->messages.emplace_back(data, data + length);
    });
    runFor(200);
    const UdpAddress hostAddress = host.address();
    master.sendClientMessage(hostAddress, 100, {'h', 'i'});
    master.sendClientMessage(hostAddress, 100, {'h', 'i'});
    for (uint32_t key = 101; key <= 110; ++key) master.sendClientMessage(hostAddress, key, {'m'});
    master.sendClientMessage(hostAddress, 100, {'h', 'i'});  // pushed out of the ten remembered
    runFor(200);
    // 13 messages were sent: 100 twice, ten new keys, and 100 again. Each is acknowledged, but the
    // immediate repeat is not delivered, which leaves 12. The last 100 counts as new because keys
    // 101 to 110 fill the memory of ten.
    EXPECT_EQ(master.acks().size(), 13u);
    EXPECT_EQ(race.messages.size(), 12u);
    EXPECT_EQ(race.messages[0], (std::vector<uint8_t>{'h', 'i'}));

    // The same from another address is not the master's.
    UdpEndpoint forger;
    std::vector<uint8_t> forged = {0xFE, 0xFD, 0x06};
    const auto key = master.instanceKey();
    forged.insert(forged.end(), key.begin(), key.end());
    // Message key 200 has not been used before, so a drop cannot be mistaken for a repeat.
    forged.insert(forged.end(), {0, 0, 0, 200, 'x'});
    forger.sendTo(hostAddress, forged);
    drainHost();
    EXPECT_FALSE(forger.receive().has_value());
    EXPECT_EQ(race.messages.size(), 12u);
}

TEST_F(Qr2Test, AClientsCookieStartsANegotiationOnTheHostSocket) {
    testing::NatNegService natneg(clock);
    ASSERT_TRUE(natneg.ok());
    // Answers only for twelve-character names like natneg1.test, where the digit picks the
    // loopback address: 1 gives the one ending in 2.
    SetHostResolver([](const char* name) -> uint32_t {
        const std::string n(name);
        if (n.size() == 12 && n.rfind("natneg", 0) == 0)
            return inet_addr(("127.0.0." + std::to_string(n[6] - '0' + 1)).c_str());
        return INADDR_NONE;
    });
    // Starts from the current endpoints, not the defaults, to keep the master address that SetUp
    // put in.
    OnlineEndpoints e = OnlineCurrentEndpoints();
    e.natNegHost = "natneg{n}.test";
    e.natNegPort = natneg.port();
    OnlineSetEndpoints(e);
    master.setChallenge(true);
    start();
    runFor(200);

    // Without the client-connected callback the cookie goes to the program.
    qr2_register_natneg_callback(
        record, [](uint32_t cookie, void* user) { static_cast<Race*>(user)->cookies.push_back(cookie); });
    // The last four bytes are the cookie, high byte first.
    const std::vector<uint8_t> cookieMessage = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0x9A, 0xBC, 0xDE, 0xF0};
    master.sendClientMessage(host.address(), 1, cookieMessage);
    runFor(200);
    EXPECT_EQ(race.cookies, std::vector<uint32_t>{0x9ABCDEF0});

    // With it, the host negotiates as side 1 on its own socket, even before any
    // availability check of its own.
    qr2_register_clientconnected_callback(
        record, [](OnlineSocket, const sockaddr_in*, void* user) { ++static_cast<Race*>(user)->connected; });
    // A new message key: with key 1 again it would be acknowledged but not handled.
    master.sendClientMessage(host.address(), 2, cookieMessage);
    // runFor does not serve the negotiation server, so it gets a turn after each frame.
    for (int i = 0; i < 5; ++i) {
        runFor(100);
        natneg.pump();
    }
    EXPECT_EQ(AvailabilityCheckResult(), AvailabilityAvailable);
    EXPECT_TRUE(natneg.side(0x9ABCDEF0, 1).present);
    // Still one: with the client-connected callback set, the second cookie did not go to the
    // program.
    EXPECT_EQ(race.cookies.size(), 1u);
}

TEST_F(Qr2Test, TheMastersErrorReportCountsOnce) {
    start();
    runFor(100);
    master.sendAddError(host.address(), 7, "Duplicate server", false);  // wrong key
    runFor(100);
    EXPECT_TRUE(race.errors.empty());
    master.sendAddError(host.address(), 7, "Duplicate server");
    master.sendAddError(host.address(), 8, "Again");
    runFor(100);
    EXPECT_EQ(race.errors, std::vector<int>{7});
    EXPECT_EQ(race.errorTexts[0], "Duplicate server");
    EXPECT_EQ(record->masterContact, -1);
}

TEST(Qr2Reply, BuffersTakeWhatFitsAndKeepTheirTerminator) {
    QR2ReplyBuffer b{};
    // Three bytes left: "ab" and its NUL fill them exactly, while "abcd" below is cut to the same
    // two letters.
    b.length = QR2ReplyCapacity - 3;
    EXPECT_EQ(qr2_reply_add_string(&b, "ab"), 1);
    EXPECT_EQ(b.length, QR2ReplyCapacity);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data + QR2ReplyCapacity - 3)), "ab");
    EXPECT_EQ(qr2_reply_add_string(&b, "x"), 0) << "full";
    b.length = QR2ReplyCapacity - 3;
    EXPECT_EQ(qr2_reply_add_string(&b, "abcd"), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data + QR2ReplyCapacity - 3)), "ab");
    EXPECT_EQ(b.data[QR2ReplyCapacity - 1], 0);

    QR2KeyList list{};
    EXPECT_EQ(qr2_keylist_append(&list, 0), 0);
    EXPECT_EQ(qr2_keylist_append(&list, 254), 0);
    // The same id again and again: duplicates are accepted, and only the 254 places limit the
    // list.
    for (int i = 0; i < 254; ++i) EXPECT_EQ(qr2_keylist_append(&list, 253), 1);
    EXPECT_EQ(qr2_keylist_append(&list, 1), 0);
    EXPECT_EQ(list.count, 254);
}

TEST(Qr2ChallengeResponse, AnEmptyChallengeIsAnsweredWithAnEmptyText) {
    // Filled beforehand, so the empty text checked below must have been written by the call.
    char out[8] = "x";
    EXPECT_EQ(QR2ChallengeResponse("", 0, "Xy7pQ2", out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace mv2::online
