/*
 * Checks what a joined client does with the host's messages and what it sends back, with a bare
 * server peer in the host's place. SetUp plays the host's half of a join up to the client's
 * version message. From there a test sends built messages and reads the outcome from the client's
 * manager and its engine, or picks up the client's own messages with HostWaitFor. Send and
 * SendRecord do not wait, so a test settles on a later message with SendAndSettle before it looks
 * at the result.
 */
#include "engine/mp/tests/race_fixture.h"

#include <cstring>

namespace mv2::mp::testing {
namespace {

// A host played by hand, to send a client exactly the messages a test needs.
class ClientPassTest : public RaceTest {
protected:
    void SetUp() override {
        // Port 0 takes any free port, which is why the client is given GetBoundPort() below and
        // not a fixed number.
        ASSERT_TRUE(host.Start(8, 5, 0));
        host.SetPassword("pedal");
        client = &NewStation("Anna");
        client->engine.global.GSHostIP = kLoopback;
        client->engine.global.GSHostPort = host.GetBoundPort();
        ASSERT_TRUE(client->manager->Start(false, true, "", 0, 0, hubMode));
        // The client's join record comes in; the host gives it slot 3.
        auto join = HostWaitFor(MV2CLIENT_SEND_STATIC_DATA);
        ASSERT_TRUE(join);
        clientAddress = join->systemAddress;
        auto record = ReadStaticData(join->bytes(), join->length(), MV2CLIENT_SEND_STATIC_DATA);
        ASSERT_TRUE(record);
        EXPECT_STREQ(record->name, "Anna");
        // The unary plus passes a copy: the record is packed, slot lies at offset 109, and gtest
        // would otherwise take a reference to a misaligned int. The same holds for the other
        // pluses on record fields.
        EXPECT_EQ(+record->slot, -1);
        SendRecord(3, "Anna", clientAddress);
        // Kept for the test that reads it, because HostWaitFor takes the message out of the host's
        // queue and a second wait would not find it.
        version = HostWaitFor(MV2CLIENT_SEND_VERSION_AND_EQUIPID);
        ASSERT_TRUE(version);
    }
    // Returns the newest message with this id, or null after the timeout. Messages with other ids
    // that arrive meanwhile are dropped, so waits must follow the order in which the client sends.
    net::PacketPtr HostWaitFor(uint8_t id, int timeoutMs = 5000) {
        net::PacketPtr found;
        PumpUntil(
            [&] {
                // The id follows one byte of ID_TIMESTAMP and eight bytes of time, at index 9, so
                // a packet needs at least 10 bytes before it is looked at. The loop empties the
                // queue, and a later match replaces an earlier one.
                while (auto p = host.Receive())
                    if (p->length() >= 10 && p->data[0] == net::ID_TIMESTAMP && p->data[9] == id) found = std::move(p);
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
    void Send(const Message& m) {
        host.Send(m.data(), m.size(), net::HIGH_PRIORITY, net::RELIABLE, 0, net::UNASSIGNED_SYSTEM_ADDRESS, true);
    }
    // An address of zero makes this an empty position, which is how the tests let a rider leave.
    // For the client's own record they pass clientAddress.
    void SendRecord(int slot, const char* name, net::SystemAddress address) {
        MV2PlayerRecord r{};
        CopyText(r.name, name);
        r.address = address.binaryAddress;
        r.port = address.port;
        r.slot = slot;
        r.gender = 1;
        r.bikeType = 2;
        Send(BuildStaticData(host.GetTime(), MV2SERVER_SEND_CLIENT_STATIC_DATA, r));
    }
    // A message that the client has handled once a marker message after it is seen.
    void SendAndSettle(const Message& m) {
        Send(m);
        // The marker is a restart on a new course whose number has not been used before, 1001 the
        // first time. The wait ends when the client has stored that number in RejoinCourseID.
        Send(BuildRestartNewCourse(host.GetTime(), ++marker));
        ASSERT_TRUE(PumpUntil([&] { return client->engine.global.RejoinCourseID == marker; }));
    }
    // 96 bytes is the full length of a relayed state; a smaller length cuts off its end. ageMs
    // tells how long before the relay the state left its rider.
    Message LiveState(int slot, int cadence, size_t length = 96, uint64_t ageMs = 30) {
        MV2LiveState s{};
        s.slot = slot;
        s.speed = 18.0f;
        s.cadence = cadence;
        Message m = BuildServerLiveState(host.GetTime(), s, ageMs);
        m.resize(length);
        return m;
    }
    // Until this is called the client has no riders to show, which the avatar test relies on.
    void StartRiding() {
        client->engine.game.bikeCount = 8;
        client->engine.PutOwnRider(3);
    }
    // Launch, start, restart and refusal count only at their exact length of 10 bytes.
    void ExpectControlMessagesNeedTheirLength() {
        auto flags = [&] {
            // Taking the changes also clears them, so launched and refused must come from one
            // call. Each use of flags therefore reports only what came since the last use.
            MPStateChanges c = client->manager->TakeStateChanges();
            return std::array<bool, 4>{c.launched, client->manager->TakeStart(), client->manager->TakeRestart(),
                                       c.refused};
        };
        const MV2MessageId ids[] = {MV2SERVER_SEND_LAUNCHED, MV2SERVER_SEND_START, MV2SERVER_SEND_RESTART,
                                    MV2SERVER_SEND_REFUSED};
        flags();  // what the join raised
        for (size_t i = 0; i < std::size(ids); ++i) {
            SCOPED_TRACE(+ids[i]);
            Message longer = BuildEmpty(host.GetTime(), ids[i]);
            longer.push_back(0);
            // The longer message is 11 bytes. The marker after it shows that the client got past
            // it, so flags that are still down mean it was ignored and not merely late.
            SendAndSettle(longer);
            EXPECT_EQ(flags(), (std::array<bool, 4>{}));
            SendAndSettle(BuildEmpty(host.GetTime(), ids[i]));
            // Only the flag of this message may rise, so a message that sets a neighbour's flag
            // fails as well.
            std::array<bool, 4> raised{};
            raised[i] = true;
            EXPECT_EQ(flags(), raised);
        }
    }

    MV2ServerPeer host{clock, "127.0.0.1"};
    Station* client = nullptr;
    net::SystemAddress clientAddress;
    net::PacketPtr version;
    int marker = 1000;
    bool hubMode = false;
};

// The same hand-played host for a client that runs its bikes as hub bikes.
class HubBikePassTest : public ClientPassTest {
protected:
    // Set in the constructor because SetUp, which gtest runs afterwards, already hands the flag to
    // Start.
    HubBikePassTest() { hubMode = true; }
};

TEST_F(ClientPassTest, ControlMessagesOfAnotherLengthChangeNothing) { ExpectControlMessagesNeedTheirLength(); }

TEST_F(HubBikePassTest, ControlMessagesOfAnotherLengthChangeNothing) { ExpectControlMessagesNeedTheirLength(); }

TEST_F(ClientPassTest, OwnRecordGivesTheSlotAndTheVersionGoesOut) {
    auto v = ReadVersionAndEquipId(version->bytes(), version->length());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->slot, 3);
    EXPECT_EQ(v->version, MV2_PROTOCOL_VERSION);
    EXPECT_EQ(v->equipmentId, 7);
    EXPECT_EQ(client->manager->MySlot(), 3);
    EXPECT_EQ(client->engine.game.ownMultiplayerSlot, 3);
    EXPECT_TRUE(client->manager->IsConnected());
    EXPECT_TRUE(client->manager->TakeStateChanges().ownSlotAccepted);
    EXPECT_TRUE(client->engine.Logged("Sending my equipment data: WhoIAm: 3 (Anna)"));
}

TEST_F(ClientPassTest, SessionRestartAndStartMessages) {
    MV2SessionData session{};
    CopyText(session.name, "Hills");
    session.raceDistance = 2.5f;
    session.courseIndex = 4;
    SendAndSettle(BuildSessionData(host.GetTime(), session));
    EXPECT_STREQ(client->manager->Session().name, "Hills");
    EXPECT_EQ(client->engine.global.GSVoice, 0);  // the host has no voice
    SendAndSettle(BuildEmpty(host.GetTime(), MV2SERVER_SEND_RESTART));
    // The session block holds miles and the engine feet: 2.5 * 5280 = 13200.
    EXPECT_FLOAT_EQ(client->engine.game.raceDistance, 13200.0f);
    EXPECT_TRUE(client->manager->TakeRestart());

    // A start stamped in the future gives no clock offset; one from the past does.
    SendAndSettle(BuildEmpty(host.GetTime() + 100000, MV2SERVER_SEND_START));
    EXPECT_TRUE(client->manager->TakeStart());
    EXPECT_EQ(client->manager->ClockOffset(), 0.0f);
    SendAndSettle(BuildEmpty(host.GetTime() - 1500, MV2SERVER_SEND_START));
    // The offset is in seconds: a stamp 1500 ms old gives 1.5, and the tolerance takes up the time
    // spent on the way.
    EXPECT_NEAR(client->manager->ClockOffset(), 1.5f, 0.05f);

    SendAndSettle(BuildEmpty(host.GetTime(), MV2SERVER_SEND_LAUNCHED));
    SendAndSettle(BuildEmpty(host.GetTime(), MV2SERVER_SEND_REFUSED));
    MPStateChanges c = client->manager->TakeStateChanges();
    EXPECT_TRUE(c.launched);
    EXPECT_TRUE(c.refused);
    // No message above was sent for this flag: the markers of SendAndSettle are themselves
    // restarts on a new course.
    EXPECT_TRUE(client->manager->TakeNewCourse());
}

TEST_F(ClientPassTest, RelayedStatesReachTheRightRider) {
    StartRiding();
    SendRecord(5, "Ben", net::SystemAddress{0x0100007F, 4444});
    // Cadence carries the talking flag as an added 1000, so 1085 must arrive as cadence 85 with
    // talking set.
    SendAndSettle(LiveState(5, 1085));
    ASSERT_EQ(client->engine.AppliedTo(5).size(), 1u);  // the rider of slot 5 was made on the way
    auto applied = client->engine.AppliedTo(5).back();
    EXPECT_EQ(+applied.state.cadence, 85);
    EXPECT_EQ(applied.age, 30u);
    EXPECT_EQ(+client->manager->Records()[5].talking, 1);

    SendAndSettle(LiveState(3, 90));      // our own slot through the relay
    SendAndSettle(LiveState(5, 90, 95));  // cut short
    SendAndSettle(LiveState(40, 90));     // no such slot
    client->engine.loadingProgress = 50;
    SendAndSettle(LiveState(5, 90));  // while the course loads
    client->engine.loadingProgress = 0;
    EXPECT_TRUE(client->engine.AppliedTo(3).empty());
    // Still the single state from the beginning: none of the four messages above reached a rider.
    EXPECT_EQ(client->engine.AppliedTo(5).size(), 1u);
}

TEST_F(ClientPassTest, ASlotIsLateOnceItsNewestStateLeftItsRiderOverASecondAgo) {
    const MV2MPManager& m = *client->manager;
    SendRecord(5, "Ben", net::SystemAddress{0x0100007F, 4444});
    // SendRecord does not wait, so the test settles on a launched message before it reads the
    // slot.
    SendAndSettle(BuildEmpty(host.GetTime(), MV2SERVER_SEND_LAUNCHED));
    EXPECT_FALSE(m.IsSlotLate(5)) << "no state yet";
    SendAndSettle(LiveState(5, 80, 96, 30));  // left its rider 30 ms before the relay
    EXPECT_FALSE(m.IsSlotLate(5));
    // With the 30 ms the state already had, its age is now exactly the limit, which is not late
    // yet; the next millisecond is.
    clock.advanceMs(MV2MPManager::kLateAfterMs - 30);
    EXPECT_FALSE(m.IsSlotLate(5));
    clock.advanceMs(1);
    EXPECT_TRUE(m.IsSlotLate(5));
    SendAndSettle(LiveState(5, 80, 96, 0));
    EXPECT_FALSE(m.IsSlotLate(5));
    // Age counts from the rider and not from the arrival, so a state that has only just come in
    // can already be late.
    SendAndSettle(LiveState(5, 80, 96, MV2MPManager::kLateAfterMs + 500));  // relayed long after
    EXPECT_TRUE(m.IsSlotLate(5));

    SendAndSettle(LiveState(3, 80, 96, 5000));
    EXPECT_FALSE(m.IsSlotLate(3)) << "never the own slot";
    SendRecord(5, "", net::SystemAddress{0, 0});  // Ben leaves
    SendAndSettle(BuildEmpty(host.GetTime(), MV2SERVER_SEND_LAUNCHED));
    EXPECT_FALSE(m.IsSlotLate(5)) << "an empty slot";
}

TEST_F(ClientPassTest, DepartureRecordQueuesTheRiderAndResetsItsBike) {
    StartRiding();
    SendRecord(4, "Ben", net::SystemAddress{0x0100007F, 4444});
    SendAndSettle(LiveState(4, 80));
    ASSERT_EQ(client->engine.bikes.count(4), 1u);
    SendRecord(4, "", net::SystemAddress{0, 0});
    SendAndSettle(BuildEmpty(host.GetTime(), MV2SERVER_SEND_LAUNCHED));
    EXPECT_EQ(+client->manager->Records()[4].address, 0u);
    // The departure record only queues the rider; the engine's removal is checked after this call
    // has worked through the queue.
    client->manager->RemoveDepartedLiveBikes();
    ASSERT_EQ(client->engine.removed.size(), 1u);
    EXPECT_EQ(client->engine.removed[0], 4);
}

TEST_F(ClientPassTest, AvatarChangedBeforeTheRideIsUsedWhenRidersAppear) {
    MV2AvatarRecord a{};
    a.slot = 5;
    a.gender = 0;
    a.bikeType = 1;
    CopyText(a.name, "Ben");
    CopyText(a.riderTexture, "riders\\ben");
    CopyText(a.bikeTexture, "bikes\\red");
    SendRecord(5, "Ben", net::SystemAddress{0x0100007F, 4444});
    SendAndSettle(BuildAvatar(host.GetTime(), MV2SERVER_SEND_CHANGE_PLAYER, a));
    EXPECT_TRUE(client->engine.added.empty());  // no riders yet
    StartRiding();
    // Riders can be shown now, so the list is marked as changed to have the client make the one it
    // could not make before.
    client->manager->SetPlayerListChanged();
    SendAndSettle(BuildEmpty(host.GetTime(), MV2SERVER_SEND_LAUNCHED));
    bool made = false;
    // The last rider made for slot 5 decides. Its texture text names the bike first and the rider
    // second.
    for (const auto& added : client->engine.added)
        if (added.slot == 5) made = added.texture == "bikes\\red|riders\\ben";
    EXPECT_TRUE(made);
}

TEST_F(ClientPassTest, ExhibitStationRecordIsShownOnItsStationBike) {
    StartRiding();
    client->engine.bikes[0] = MPBikeView{};
    client->engine.bikes[0].controlMode = 1;
    client->engine.bikes[5] = MPBikeView{};
    SendRecord(5, "Kardosa Red", net::SystemAddress{0x0100007F, 4444});
    SendAndSettle(LiveState(5, 80));
    // The two slots trade bikes, so the remap stays one to one and slot 0 still has a bike of its
    // own.
    EXPECT_EQ(client->manager->SlotRemap()[5], 0);
    EXPECT_EQ(client->manager->SlotRemap()[0], 5);
    EXPECT_EQ(client->engine.AppliedTo(0).size(), 1u);  // slot 5 is drawn on bike 0
    EXPECT_TRUE(client->engine.AppliedTo(5).empty());
    EXPECT_EQ(client->engine.bikes[0].controlMode, kControlNetworkRider);
    // Slot 0, when it speaks, goes to the bike that slot 5 left.
    SendRecord(0, "Carl", net::SystemAddress{0x0100007F, 4445});
    SendAndSettle(LiveState(0, 80));
    EXPECT_EQ(client->engine.AppliedTo(5).size(), 1u);
}

TEST_F(ClientPassTest, OwnExhibitStationIsReadyForItsSlotNotItsBike) {
    // This machine is the red station: its record in slot 3 is drawn on bike 0.
    client->engine.global.KardosaBikeIndex = 0;
    SendRecord(3, "Kardosa Red", clientAddress);
    // A new version message shows that the client has taken its renamed record, so the remap is in
    // place before SendReady.
    ASSERT_TRUE(HostWaitFor(MV2CLIENT_SEND_VERSION_AND_EQUIPID));
    client->manager->SendReady(0);
    auto ready = HostWaitFor(MV2CLIENT_SEND_READY);
    ASSERT_TRUE(ready);
    // SendReady was given bike 0, but the host knows players by slot, so the message must say 3.
    EXPECT_EQ(ReadReady(ready->bytes(), ready->length()), 3);
}

TEST_F(ClientPassTest, OwnLiveStateCarriesTheRideOnlyOnceTheCourseIsLoaded) {
    StartRiding();
    MPBikeView& bike = client->engine.bikes[3];
    bike.speed = 20.0f;
    bike.lapDistance = 100.0f;
    bike.position[0] = 5.0f;
    client->engine.game.heartRate = 140;
    client->engine.game.power = 250;
    client->engine.game.cadence = 85;
    auto sentState = [&] {
        auto m = HostWaitFor(MV2CLIENT_SEND_LIVE_STATE);
        return m ? ReadClientLiveState(m->bytes(), m->length()) : std::nullopt;
    };
    // Before the course is loaded the machine's values go out as they are, while speed, distance
    // and position stay zero.
    client->manager->SendOwnLiveState();
    auto loading = sentState();
    ASSERT_TRUE(loading);
    EXPECT_EQ(+loading->slot, 3);
    EXPECT_EQ(+loading->speed, 0.0f);
    EXPECT_EQ(+loading->lapDistance, 0.0f);
    EXPECT_EQ(+loading->position[0], 0.0f);
    EXPECT_EQ(+loading->heartRate, 140);
    EXPECT_EQ(+loading->power, 250);
    EXPECT_EQ(+loading->cadence, 85);

    // From this call on the client counts its course as loaded, and the next state carries the
    // ride too.
    client->manager->SendReady(0);
    clock.advanceMs(100);
    client->manager->SendOwnLiveState();
    auto riding = sentState();
    ASSERT_TRUE(riding);
    EXPECT_EQ(+riding->speed, 20.0f);
    EXPECT_EQ(+riding->lapDistance, 100.0f);
    EXPECT_EQ(+riding->position[0], 5.0f);
}

TEST_F(ClientPassTest, FinishTimeOnceAndTheHostsFinishTimes) {
    // The finish time below is for slot 6, so that bike must exist and lie within the bike count.
    client->engine.bikes[6] = MPBikeView{};
    client->engine.game.bikeCount = 8;
    SendAndSettle(BuildFinishTime(host.GetTime(), MV2SERVER_SEND_FINISH_TIME, 6, 321.5f));
    EXPECT_FLOAT_EQ(client->engine.finishTimes[6], 321.5f);
    client->manager->SendFinishTime(3, 300.0f);
    client->manager->SendFinishTime(3, 301.0f);
    auto first = HostWaitFor(MV2CLIENT_SEND_FINISH_TIME);
    ASSERT_TRUE(first);
    // A second message in the same batch would replace the first and show 301 here; one that came
    // later would be caught by the next wait.
    EXPECT_FLOAT_EQ(ReadFinishTime(first->bytes(), first->length(), MV2CLIENT_SEND_FINISH_TIME)->seconds, 300.0f);
    EXPECT_FALSE(HostWaitFor(MV2CLIENT_SEND_FINISH_TIME, 300));  // the second call sent nothing
}

}  // namespace
}  // namespace mv2::mp::testing
