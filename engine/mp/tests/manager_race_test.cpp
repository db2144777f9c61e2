/*
 * Runs a host and its clients in one process over loopback and checks what each manager holds
 * after messages have passed through the host. LoopbackRaceTest joins Anna and Ben in SetUp; a
 * test that needs them on the course calls Ride first, which leaves both ready and each shown to
 * the other. From there a test sends through one manager and pumps until the effect shows in
 * another's records or fake engine. Relay spacing and lateness are brought about by moving the
 * test's clock.
 */
#include "engine/mp/tests/race_fixture.h"

#include <algorithm>
#include <cstring>

namespace mv2::mp::testing {
namespace {

class LoopbackRaceTest : public RaceTest {
protected:
    void SetUp() override {
        host = &StartHost();
        a = &StartClient(*host, "Anna");
        b = &StartClient(*host, "Ben");
        ASSERT_TRUE(PumpUntil([&] { return Joined(*a) && Joined(*b); }));
        // Both clients join at the same time, so it is open which of them gets slot 0. The tests
        // therefore use slotA and slotB instead of fixed numbers.
        slotA = a->manager->MySlot();
        slotB = b->manager->MySlot();
        // Both versions are in and every record has reached everyone.
        ASSERT_TRUE(PumpUntil([&] {
            const auto& r = host->manager->Records();
            return r[slotA].equipmentId == 7 && r[slotB].equipmentId == 7 &&
                   a->manager->Records()[slotB].address != 0 && b->manager->Records()[slotA].address != 0;
        }));
    }
    // Both riders are on the course and ready.
    void Ride() {
        for (Station* s : {a, b}) {
            // The fake engine shows only bikes below this count, so 32 makes room for the other
            // rider's entry too.
            s->engine.game.bikeCount = 32;
            s->engine.PutOwnRider(s->manager->MySlot());
            s->manager->SendReady(0);
        }
        ASSERT_TRUE(
            PumpUntil([&] { return host->manager->Records()[slotA].ready && host->manager->Records()[slotB].ready; }));
        // The first relayed states make each rider appear on the other's course.
        a->manager->SendOwnLiveState();
        b->manager->SendOwnLiveState();
        ASSERT_TRUE(PumpUntil([&] {
            return host->manager->Records()[slotA].liveDataSeen && host->manager->Records()[slotB].liveDataSeen;
        }));
        // Relays are at least 100 ms apart; 150 ms takes the clock past the next one, which makes
        // the other engine add the bike.
        clock.advanceMs(150);
        ASSERT_TRUE(PumpUntil([&] { return a->engine.bikes.count(slotB) && b->engine.bikes.count(slotA); }));
    }
    // These point to stations that the fixture keeps. The host's pointer is taken before the
    // clients are added, so adding a station must not move the others.
    Station* host = nullptr;
    Station* a = nullptr;
    Station* b = nullptr;
    int slotA = -1, slotB = -1;
};

TEST_F(LoopbackRaceTest, BothClientsJoinAndGetTheirSlots) {
    EXPECT_NE(slotA, slotB);
    EXPECT_TRUE((slotA == 0 && slotB == 1) || (slotA == 1 && slotB == 0));
    const auto& records = host->manager->Records();
    EXPECT_STREQ(records[slotA].name, "Anna");
    EXPECT_STREQ(records[slotB].name, "Ben");
    EXPECT_EQ(+records[slotA].slot, slotA);
    EXPECT_EQ(+host->manager->Session().players, 2);
    EXPECT_EQ(+host->manager->HostInfo().players, 2);
    EXPECT_EQ(a->engine.game.ownMultiplayerSlot, slotA);
    // Each client sees the other in its table, bound to the address the host sees.
    EXPECT_STREQ(a->manager->Records()[slotB].name, "Ben");
    EXPECT_EQ(+a->manager->Records()[slotB].port, +records[slotB].port);
    EXPECT_TRUE(a->manager->IsMyMultiplayerSlot(slotA));
    EXPECT_FALSE(a->manager->IsMyMultiplayerSlot(slotB));
    MPStateChanges changes = a->manager->TakeStateChanges();
    EXPECT_TRUE(changes.ownSlotAccepted);
    EXPECT_TRUE(changes.playerListChanged);
    EXPECT_FALSE(changes.refused);
    EXPECT_TRUE(a->manager->IsConnected());
}

TEST_F(LoopbackRaceTest, LiveStatesAreRelayedEvery100Ms) {
    Ride();
    auto times = RelayTimesOf(*a, *b, slotA, *host);
    ASSERT_GE(times.size(), 7u);
    // Eleven relays have ten gaps of at least 100 ms and so span 1000 ms or more.
    EXPECT_LE(times.size(), 11u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 100u) << i;
    // B applies the state with A's slot and what A's bike did; A never gets its own.
    auto last = b->engine.AppliedTo(slotA).back();
    EXPECT_EQ(+last.state.slot, slotA);
    EXPECT_GT(+last.state.speed, 0.0f);
    EXPECT_TRUE(a->engine.AppliedTo(slotA).empty());
    EXPECT_FALSE(a->engine.AppliedTo(slotB).empty());
    EXPECT_EQ(+host->manager->Records()[slotA].statusWord, 1);  // moving
}

TEST_F(LoopbackRaceTest, FinishReachesTheOthersButNotTheFinisher) {
    Ride();
    a->manager->SendFinishTime(slotA, 123.5f);
    a->manager->SendFinishTime(slotA, 99.0f);  // once per slot
    ASSERT_TRUE(PumpUntil([&] { return b->engine.finishTimes.count(slotA) == 1; }));
    EXPECT_FLOAT_EQ(b->engine.finishTimes[slotA], 123.5f);
    EXPECT_EQ(+host->manager->Records()[slotA].statusWord, 2);
    // The record keeps the time in thousandths: 123.5 s becomes 123500. The later 99.0 would have
    // given 99000.
    EXPECT_EQ(+host->manager->Records()[slotA].finishWord, 123500);
    PumpFor(50);
    EXPECT_EQ(a->engine.finishTimes.count(slotA), 0u);
}

TEST_F(LoopbackRaceTest, DedicatedServerTakesEachSlotsGradeFromItsOwnRider) {
    Ride();
    // Each rider sends the grades of every bike it shows; only its own slot's counts.
    a->engine.global.PelotonMode = b->engine.global.PelotonMode = true;
    // Four different values show whose entry was taken. They are exact in binary, so plain
    // equality can be used below.
    a->engine.bikes[slotA].grade = 3.5f;
    a->engine.bikes[slotB].grade = 9.0f;
    b->engine.bikes[slotB].grade = 4.25f;
    b->engine.bikes[slotA].grade = 8.0f;
    a->manager->SendBikeGrades();
    b->manager->SendBikeGrades();
    ASSERT_TRUE(PumpUntil([&] {
        const auto& g = host->manager->SlotGrades();
        // A grade of 0 means that none has arrived yet, which is why the test sends no zero.
        return g[slotA] != 0.0f && g[slotB] != 0.0f;
    }));
    PumpFor(50);
    EXPECT_EQ(host->manager->SlotGrades()[slotA], 3.5f);
    EXPECT_EQ(host->manager->SlotGrades()[slotB], 4.25f);
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        if (slot != slotA && slot != slotB) {
            EXPECT_EQ(host->manager->SlotGrades()[slot], 0.0f) << slot;
        }
    }
}

TEST_F(LoopbackRaceTest, ARiderWhoseStatesStopIsLateUntilTheNextOne) {
    Ride();
    PumpFor(50);
    EXPECT_FALSE(host->manager->IsSlotLate(slotA));
    EXPECT_FALSE(b->manager->IsSlotLate(slotA));
    // The jump is long enough to make both slots late at the host; B's new state then clears only
    // B's mark.
    clock.advanceMs(MV2MPManager::kLateAfterMs + 50);  // A falls silent, B rides on
    b->manager->SendOwnLiveState();
    ASSERT_TRUE(PumpUntil([&] { return !host->manager->IsSlotLate(slotB); }));
    EXPECT_TRUE(host->manager->IsSlotLate(slotA));
    EXPECT_TRUE(b->manager->IsSlotLate(slotA));
    EXPECT_FALSE(a->manager->IsSlotLate(slotA)) << "never the own slot";
    a->manager->SendOwnLiveState();
    // The host clears A's mark when the state arrives, but B does so only after the relay, so the
    // clock has to pass the relay spacing first.
    ASSERT_TRUE(PumpUntil([&] { return !host->manager->IsSlotLate(slotA); }));
    clock.advanceMs(150);  // the next relay
    EXPECT_TRUE(PumpUntil([&] { return !b->manager->IsSlotLate(slotA); }));
}

TEST_F(LoopbackRaceTest, DepartureRemovesTheRider) {
    Ride();
    // Only the manager is destroyed; the station and its engine stay.
    b->manager.reset();  // B leaves: its peer says goodbye
    ASSERT_TRUE(PumpUntil([&] { return a->manager->Records()[slotB].address == 0; }));
    EXPECT_EQ(+host->manager->Records()[slotB].address, 0u);
    EXPECT_EQ(+host->manager->Session().players, 1);
    // The record was emptied during the pump; this call asks the engine to take the bike off the
    // course, which the fake notes in removed.
    a->manager->RemoveDepartedLiveBikes();
    EXPECT_NE(std::find(a->engine.removed.begin(), a->engine.removed.end(), slotB), a->engine.removed.end());
    EXPECT_EQ(a->engine.bikes.count(slotB), 0u);
}

TEST_F(LoopbackRaceTest, LosingTheHostRaisesItsFlag) {
    host->manager.reset();
    ASSERT_TRUE(PumpUntil([&] { return a->manager->HostLost() && b->manager->HostLost(); }));
    MPStateChanges changes = a->manager->TakeStateChanges();
    EXPECT_TRUE(changes.hostLost);
    ASSERT_EQ(a->engine.statusEvents.size(), 1u);
    EXPECT_EQ(a->engine.statusEvents[0], std::make_pair(1, 0xC0000161u));
    EXPECT_FALSE(a->manager->IsConnected());
    // The other rider is gone from A's table and queued for removal.
    EXPECT_EQ(+a->manager->Records()[slotB].address, 0u);
}

TEST_F(LoopbackRaceTest, ClientThatClaimsAnotherSlotChangesNothing) {
    MV2PlayerRecord before = host->manager->Records()[slotA];
    // The claims go out over Ben's own connection, so the host has to judge them by where they
    // come from and not by the slot they name.
    MV2ClientPeer& impostor = *b->manager->ClientPeer(0);
    auto send = [&](const Message& m) { impostor.Send(m.data(), m.size(), net::HIGH_PRIORITY, net::RELIABLE, 0); };
    // Only the name differs from Anna's real record, so the sender is what makes this claim wrong.
    MV2PlayerRecord claim = before;
    CopyText(claim.name, "Mallory");
    send(BuildStaticData(impostor.GetTime(), MV2CLIENT_SEND_STATIC_DATA, claim));  // take over A's record
    send(BuildReady(impostor.GetTime(), slotA));
    // 99 differs from the 7 that the record holds, so an accepted message would show in the
    // comparison.
    send(BuildVersionAndEquipId(impostor.GetTime(), slotA, MV2_PROTOCOL_VERSION, 99));
    send(BuildFinishTime(impostor.GetTime(), MV2CLIENT_SEND_FINISH_TIME, slotA, 1.0f));
    std::array<float, kMaxSlots> grades{};
    // This message names no slot and carries a grade for each one. The host takes the sender's
    // entry and leaves the rest, which slotB at 15 and slotA at 0 show together.
    grades.fill(15.0f);
    send(BuildGrades(impostor.GetTime(), grades));
    ASSERT_TRUE(PumpUntil([&] { return host->manager->SlotGrades()[slotB] == 15.0f; }));  // its own counts
    const MV2PlayerRecord& after = host->manager->Records()[slotA];
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    EXPECT_EQ(host->manager->SlotGrades()[slotA], 0.0f);
    // An unchanged record alone could also mean that nothing arrived; the log lines show that each
    // claim was received and turned down.
    for (const char* what : {"player record for slot", "ready for slot", "version for slot", "finish time for slot"})
        EXPECT_TRUE(host->engine.Logged(std::string("Refused ") + what)) << what;
    // A keeps its name on the other machines too.
    PumpFor(50);
    EXPECT_STREQ(a->manager->Records()[slotA].name, "Anna");
}

TEST_F(RaceTest, NinePlayersAreRelayedEvery200Ms) {
    Station& host = StartHost();
    std::vector<Station*> riders;
    for (int i = 0; i < 9; ++i) riders.push_back(&StartClient(host, "Rider" + std::to_string(i)));
    ASSERT_TRUE(PumpUntil(
        [&] { return std::all_of(riders.begin(), riders.end(), [&](Station* s) { return Joined(*s); }); }, 10000));
    ASSERT_EQ(+host.manager->Session().players, 9);
    Station& a = *riders[0];
    Station& b = *riders[1];
    // Only two of the nine ride. The longer spacing goes with the number of players in the
    // session, not with the riders on the course.
    for (Station* s : {&a, &b}) {
        s->engine.game.bikeCount = 32;
        s->engine.PutOwnRider(s->manager->MySlot());
        s->manager->SendReady(0);
    }
    int slotA = a.manager->MySlot();
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[slotA].ready == 1; }));
    auto times = RelayTimesOf(a, b, slotA, host);
    ASSERT_GE(times.size(), 3u);
    // Six relays have five gaps of at least 200 ms, again 1000 ms or more, where the two-player
    // race allowed eleven.
    EXPECT_LE(times.size(), 6u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 200u) << i;
}

}  // namespace
}  // namespace mv2::mp::testing
