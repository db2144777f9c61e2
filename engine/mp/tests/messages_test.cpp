/*
 * Checks the byte layout of the game messages and the two text conversions beside them, with no
 * socket or clock involved. A value goes through a Build function into a byte vector and back
 * through the Read function for the same identifier, which must return the value or refuse the
 * bytes. The refusal tests then feed the readers bad slots, counts, texts and numbers, partly by
 * overwriting bytes at fixed offsets in a built message, so a change of layout must be followed
 * here. The tests share nothing but one sample state builder, and can run in any order.
 */
#include "engine/mp/ansi_to_wide.h"
#include "engine/mp/game_messages.h"
#include "engine/mp/message_header.h"
#include "engine/mp/records.h"
#include "platform/net/byte_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace mv2::mp {
namespace {

// The header is 10 bytes: the marker 0x19, the time as 8 bytes with the lowest first, then the
// identifier. The time 2^32 + 2 sets a bit in each half, so a time cut to 32 bits or written in
// the other byte order would show.
TEST(MessageHeaderTest, WritesMarkerTimeAndIdentifier) {
    uint8_t buf[10];
    ASSERT_TRUE(WriteMessageHeader(buf, 107, (1ull << 32) + 2));
    const uint8_t expected[10] = {0x19, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x6B};
    EXPECT_EQ(0, std::memcmp(buf, expected, 10));
    auto read = ReadMessageHeader(buf, 10);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sendTime, (1ull << 32) + 2);
    EXPECT_EQ(read->messageId, 107);

    // Valid identifiers run from 106 to 129, so 105 and 130 are the nearest refusals. The 0xCC
    // fill proves that a refused write leaves the buffer as it was, with not even the marker or
    // the time written.
    for (int outside : {105, 130, 0, 255}) {
        uint8_t untouched[10];
        std::memset(untouched, 0xCC, sizeof untouched);
        EXPECT_FALSE(WriteMessageHeader(untouched, outside, 5));
        for (uint8_t b : untouched) EXPECT_EQ(b, 0xCC);
    }
    EXPECT_FALSE(ReadMessageHeader(buf, 9));
    buf[9] = 130;
    EXPECT_FALSE(ReadMessageHeader(buf, 10));
    // The identifier is made valid again so that the marker byte, 26 instead of 25, is the sole
    // reason for the next refusal.
    buf[9] = 107;
    buf[0] = 26;
    EXPECT_FALSE(ReadMessageHeader(buf, 10));
}

// Fields not set here stay zero, so callers can vary the slot alone and put a refusal down to it.
MV2LiveState SampleState(int slot) {
    MV2LiveState s{};
    s.slot = slot;
    s.speed = 21.5f;
    s.cadence = 1085;
    s.heading[2] = 1.0f;
    return s;
}

// Each case pairs a built message with a check that reads it and compares a field. The check is
// also false when the reader refuses, which lets the loop below use it for damaged copies too.
TEST(GameMessagesTest, EveryBuiltMessageHasItsLengthAndReadsBack) {
    const uint64_t t = 123456789;
    MV2PlayerRecord record{};
    CopyText(record.name, "Ann");
    // This record is sent under both static data identifiers, and the host's direction needs a
    // real slot: -1 is refused there.
    record.slot = 3;
    MV2SessionData session{};
    CopyText(session.name, "Tuesday ride");
    session.countdown = 300;
    MV2AvatarRecord avatar{};
    avatar.slot = 5;
    CopyText(avatar.riderTexture, "rider");
    std::array<uint64_t, kMaxSlots> ages{};
    ages[1] = 40;
    std::array<float, kMaxSlots> grades{};
    // 4.5, like the 1.5 seconds further down, is exact in a float, so the checks can compare with
    // == and need no tolerance.
    grades[2] = 4.5f;
    const uint8_t blob[] = {1, 2, 3};

    struct Case {
        Message message;
        std::function<bool(const Message&)> readsBack;
    } cases[] = {
        {BuildReady(t, 4), [](const Message& m) { return ReadReady(m.data(), m.size()) == 4; }},
        {BuildClientLiveState(t, SampleState(2)),
         [](const Message& m) {
             auto s = ReadClientLiveState(m.data(), m.size());
             return s && s->cadence == 1085;
         }},
        {BuildVersionAndEquipId(t, 1, MV2_PROTOCOL_VERSION, 27),
         [](const Message& m) {
             auto v = ReadVersionAndEquipId(m.data(), m.size());
             return v && v->version == MV2_PROTOCOL_VERSION && v->equipmentId == 27;
         }},
        {BuildStaticData(t, MV2CLIENT_SEND_STATIC_DATA, record),
         [](const Message& m) {
             auto r = ReadStaticData(m.data(), m.size(), MV2CLIENT_SEND_STATIC_DATA);
             return r && std::string(r->name) == "Ann";
         }},
        {BuildStaticData(t, MV2SERVER_SEND_CLIENT_STATIC_DATA, record),
         [](const Message& m) {
             return ReadStaticData(m.data(), m.size(), MV2SERVER_SEND_CLIENT_STATIC_DATA).has_value();
         }},
        {BuildEmpty(t, MV2SERVER_SEND_START),
         [](const Message& m) { return ReadEmpty(m.data(), m.size(), MV2SERVER_SEND_START); }},
        {BuildServerLiveState(t, SampleState(9), 77),
         [](const Message& m) {
             auto s = ReadServerLiveState(m.data(), m.size());
             return s && s->ageMs == 77 && s->state.slot == 9;
         }},
        {BuildRestartNewCourse(t, 12), [](const Message& m) { return ReadRestartNewCourse(m.data(), m.size()) == 12; }},
        {BuildPlayerStatus(t, 6, 1234, 2),
         [](const Message& m) {
             auto s = ReadPlayerStatus(m.data(), m.size());
             return s && s->finishWord == 1234;
         }},
        {BuildAllLiveStates(t, {SampleState(0), SampleState(1)}, ages),
         [](const Message& m) {
             auto a = ReadAllLiveStates(m.data(), m.size());
             return a && a->states.size() == 2 && a->ages[1] == 40;
         }},
        {BuildSessionData(t, session),
         [](const Message& m) {
             auto s = ReadSessionData(m.data(), m.size());
             return s && s->countdown == 300;
         }},
        {BuildCreateVoicePlayer(t, "a", "b"),
         [](const Message& m) {
             auto v = ReadCreateVoicePlayer(m.data(), m.size());
             return v && v->second == "b";
         }},
        {BuildBlob(t, MV2SEND_VOICE_DATA, blob, 3),
         [](const Message& m) {
             auto b = ReadBlob(m.data(), m.size(), MV2SEND_VOICE_DATA);
             return b && b->size() == 3;
         }},
        {BuildAvatar(t, MV2SERVER_SEND_ADD_NEW_PLAYER, avatar),
         [](const Message& m) {
             auto a = ReadAvatar(m.data(), m.size(), MV2SERVER_SEND_ADD_NEW_PLAYER);
             return a && std::string(a->riderTexture) == "rider";
         }},
        {BuildFinishTime(t, MV2CLIENT_SEND_FINISH_TIME, 7, 1.5f),
         [](const Message& m) {
             auto f = ReadFinishTime(m.data(), m.size(), MV2CLIENT_SEND_FINISH_TIME);
             return f && f->seconds == 1.5f;
         }},
        {BuildGrades(t, grades),
         [](const Message& m) {
             auto g = ReadGrades(m.data(), m.size());
             return g && (*g)[2] == 4.5f;
         }},
    };
    for (const Case& c : cases) {
        const Message& m = c.message;
        auto header = ReadMessageHeader(m.data(), m.size());
        // Stops the test here if the header is refused, since the next lines dereference the
        // header and its table entry.
        ASSERT_TRUE(header);
        SCOPED_TRACE(FindMessageInfo(header->messageId)->name);
        EXPECT_EQ(header->sendTime, t);
        const MessageInfo* info = FindMessageInfo(header->messageId);
        // A message with a count has no single length in the table. Its total is checked after the
        // loop instead.
        if (info->perItem == 0) {
            EXPECT_EQ(m.size(), info->length);
        }
        EXPECT_TRUE(c.readsBack(m));
        // One byte short or one too many is refused.
        Message shorter(m.begin(), m.end() - 1), longer = m;
        longer.push_back(0);
        // For messages with a count, the count must account for the whole length: a blob of 3 is
        // 17 bytes, so 16 and 18 are both refused although the count itself is plausible.
        EXPECT_FALSE(c.readsBack(shorter));
        EXPECT_FALSE(c.readsBack(longer));
    }
    // 274 fixed bytes and 78 for each state: 3 states make 508.
    EXPECT_EQ(BuildAllLiveStates(t, std::vector<MV2LiveState>(3), ages).size(), 274u + 3 * 78);
    // 10 bytes of header, 4 of count and the 3 bytes of the blob.
    EXPECT_EQ(BuildBlob(t, MV2SERVER_SEND_VOICE_PLAYER_LIST, blob, 3).size(), 17u);
    // Every identifier of the protocol has an entry, and only those.
    EXPECT_EQ(FindMessageInfo(105), nullptr);
    EXPECT_EQ(FindMessageInfo(130), nullptr);
    for (int id = 106; id <= 129; ++id) EXPECT_NE(FindMessageInfo(id), nullptr) << id;
    // The last slot's relays still have a channel of the transport's own.
    EXPECT_LT(LiveState113Mode(kMaxSlots - 1).channel, net::kUserChannels);

    // An update copied into a record keeps the record's unused bytes.
    MV2PlayerRecord kept{}, update{};
    // Fills the unused bytes of the update as well, so a plain copy of the whole record would turn
    // the 7 below into 0x11. The unary plus hands the test macro a value instead of a reference to
    // the field, and makes a byte print as a number.
    std::memset(&update, 0x11, sizeof update);
    kept.unused[0] = 7;
    CopyPlayerRecord(kept, update);
    EXPECT_EQ(+kept.unused[0], 7);
    EXPECT_EQ(+kept.slot, +update.slot);
    EXPECT_EQ(+kept.talking, 0x11);
}

// The readers are the gate for data from the network: whatever they return is used as an array
// index, a length or a text, so each refusal here keeps a bad value from going further.
TEST(GameMessagesTest, OutOfRangeSlotsCountsAndTextsAreRefused) {
    const uint64_t t = 1;
    // -1 and 32 lie just outside the slots 0 to 31; the other two are far off on either side.
    for (int bad : {-1, 32, 1000, INT32_MIN}) {
        SCOPED_TRACE(bad);
        auto ready = BuildReady(t, bad);
        EXPECT_FALSE(ReadReady(ready.data(), ready.size()));
        auto version = BuildVersionAndEquipId(t, bad, MV2_PROTOCOL_VERSION, 0);
        EXPECT_FALSE(ReadVersionAndEquipId(version.data(), version.size()));
        auto live = BuildServerLiveState(t, SampleState(bad), 0);
        EXPECT_FALSE(ReadServerLiveState(live.data(), live.size()));
        auto finish = BuildFinishTime(t, MV2CLIENT_SEND_FINISH_TIME, bad, 1);
        EXPECT_FALSE(ReadFinishTime(finish.data(), finish.size(), MV2CLIENT_SEND_FINISH_TIME));
        auto status = BuildPlayerStatus(t, bad, 0, 0);
        EXPECT_FALSE(ReadPlayerStatus(status.data(), status.size()));
    }
    // A joining player has no slot yet; the host's records always have one.
    MV2PlayerRecord joining{};
    joining.slot = -1;
    auto join = BuildStaticData(t, MV2CLIENT_SEND_STATIC_DATA, joining);
    EXPECT_TRUE(ReadStaticData(join.data(), join.size(), MV2CLIENT_SEND_STATIC_DATA));
    auto relayed = BuildStaticData(t, MV2SERVER_SEND_CLIENT_STATIC_DATA, joining);
    EXPECT_FALSE(ReadStaticData(relayed.data(), relayed.size(), MV2SERVER_SEND_CLIENT_STATIC_DATA));
    // A message read as another identifier is refused.
    EXPECT_FALSE(ReadStaticData(join.data(), join.size(), MV2SERVER_SEND_CLIENT_STATIC_DATA));

    // Unterminated texts.
    MV2PlayerRecord noEnd{};
    // Fills the array to its last byte, leaving no terminating 0. The slot stays 0, which is
    // valid, so the name alone causes the refusal.
    std::memset(noEnd.name, 'x', sizeof noEnd.name);
    auto r = BuildStaticData(t, MV2CLIENT_SEND_STATIC_DATA, noEnd);
    EXPECT_FALSE(ReadStaticData(r.data(), r.size(), MV2CLIENT_SEND_STATIC_DATA));
    MV2AvatarRecord avatar{};
    std::memset(avatar.bikeTexture, 'y', sizeof avatar.bikeTexture);
    auto a = BuildAvatar(t, MV2SERVER_SEND_CHANGE_PLAYER, avatar);
    EXPECT_FALSE(ReadAvatar(a.data(), a.size(), MV2SERVER_SEND_CHANGE_PLAYER));
    MV2SessionData session{};
    std::memset(session.name, 'z', sizeof session.name);
    auto s = BuildSessionData(t, session);
    EXPECT_FALSE(ReadSessionData(s.data(), s.size()));
    auto voice = BuildCreateVoicePlayer(t, "a", "b");
    // The second text takes the 101 bytes from 111 to 211, after the 10 of the header and the 101
    // of the first text. Overwriting them all removes its terminating 0 while the first text stays
    // whole.
    std::memset(voice.data() + 111, 'q', 101);
    EXPECT_FALSE(ReadCreateVoicePlayer(voice.data(), voice.size()));
    // Our own texts are cut to their arrays and always end inside them.
    char small[4];
    // The size comes from the array itself: 4 bytes hold three characters and the 0. A null source
    // then empties the array instead of leaving the old text.
    CopyText(small, "abcdef");
    EXPECT_STREQ(small, "abc");
    CopyText(small, nullptr);
    EXPECT_STREQ(small, "");

    // Counts: 33 states, a negative count, a blob longer than the message.
    std::array<uint64_t, kMaxSlots> ages{};
    auto all = BuildAllLiveStates(t, std::vector<MV2LiveState>(2), ages);
    // The count sits right after the 10 header bytes. 33 is one more than there are slots.
    net::PutU32(all.data() + 10, 33);
    EXPECT_FALSE(ReadAllLiveStates(all.data(), all.size()));
    net::PutU32(all.data() + 10, static_cast<uint32_t>(-1));
    EXPECT_FALSE(ReadAllLiveStates(all.data(), all.size()));
    auto max = BuildAllLiveStates(t, std::vector<MV2LiveState>(40), ages);  // cut to 32
    EXPECT_EQ(max.size(), 274u + 32 * 78);
    EXPECT_TRUE(ReadAllLiveStates(max.data(), max.size()));
    const uint8_t bytes[4] = {};
    auto blob = BuildBlob(t, MV2SEND_VOICE_DATA, bytes, 4);
    net::PutU32(blob.data() + 10, 5);
    EXPECT_FALSE(ReadBlob(blob.data(), blob.size(), MV2SEND_VOICE_DATA));
    // Taken as signed, -4 would put the end of the blob at byte 14 - 4 = 10, inside the 18-byte
    // message, so a check against an upper limit alone would let it pass.
    net::PutU32(blob.data() + 10, static_cast<uint32_t>(-4));
    EXPECT_FALSE(ReadBlob(blob.data(), blob.size(), MV2SEND_VOICE_DATA));

    // Numbers that cannot become a finish time or a grade.
    for (float bad : {NAN, INFINITY, -1.0f, 3.0e9f}) {
        auto f = BuildFinishTime(t, MV2CLIENT_SEND_FINISH_TIME, 1, bad);
        EXPECT_FALSE(ReadFinishTime(f.data(), f.size(), MV2CLIENT_SEND_FINISH_TIME)) << bad;
    }
    std::array<float, kMaxSlots> grades{};
    // The bad number is in the last slot, so a reader that stops checking early would miss it.
    grades[31] = NAN;
    auto g = BuildGrades(t, grades);
    EXPECT_FALSE(ReadGrades(g.data(), g.size()));
    // Garbage that is no game message at all.
    const uint8_t junk[] = {0x19, 0, 0};
    EXPECT_FALSE(ReadReady(junk, sizeof junk));
    EXPECT_FALSE(ReadAllLiveStates(junk, sizeof junk));
}

// The bike comes first, then the rider. Null counts as empty, and two empty texts give no bar, but
// a rider alone keeps the bar in front so that it cannot be taken for a bike.
TEST(GameMessagesTest, AvatarTextureText) {
    EXPECT_EQ(AvatarTextureText("", ""), "");
    EXPECT_EQ(AvatarTextureText(nullptr, nullptr), "");
    EXPECT_EQ(AvatarTextureText("bikes\\red", "riders\\ann"), "bikes\\red|riders\\ann");
    EXPECT_EQ(AvatarTextureText("", "riders\\ann"), "|riders\\ann");
}

// In the Western code page 0x80 is the euro sign, U+20AC, where Latin-1 has a control character. A
// length of -1 reads up to the terminating 0, which is counted in the result: 6 characters give 7.
TEST(AnsiToWideTest, WesternCodePage) {
    wchar_t out[8];
    EXPECT_EQ(AnsiToWide(out, "Caf\xE9 \x80", -1), 7);
    EXPECT_EQ(out[3], L'\u00E9');
    EXPECT_EQ(out[5], L'\u20AC');
    EXPECT_EQ(out[6], L'\0');
    EXPECT_EQ(AnsiToWide(nullptr, "ab", -1), 0);
    // The length is the buffer's: a longer text is cut, and the 0 stays inside it.
    EXPECT_EQ(AnsiToWide(out, "riders", 5), 4);
    EXPECT_EQ(std::wstring(out), L"ride");
    EXPECT_EQ(AnsiToWide(out, "ab", 8), 3) << "a shorter text is read to its end, not beyond";
    EXPECT_EQ(std::wstring(out), L"ab");
    char back[8];
    // The way back follows the same rule: of six characters, five fit before the 0, and the
    // exclamation mark is dropped.
    EXPECT_EQ(WideToAnsi(back, L"caf\u00E9\u20AC!", 6), 5);
    EXPECT_STREQ(back, "caf\xE9\x80");
}

}  // namespace
}  // namespace mv2::mp
