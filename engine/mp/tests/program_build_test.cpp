// The main program's build of the race session: the service datagrams of its
// sockets, its reporting and its voice step on the program's devices.
#include "engine/mp/mp_program_online.h"
#include "engine/mp/service_datagrams.h"
#include "engine/mp/tests/race_fixture.h"
#include "online/core/online_clock.h"
#include "online/voice/voice_messages.h"
#include "testing/online/availability_service.h"
#include "testing/online/qr2_master_service.h"
#include "testing/online/udp_endpoint.h"

#include <mutex>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace mv2::mp::testing {
namespace {

using Bytes = std::vector<uint8_t>;
// All six bytes must match for a datagram to count as negotiation. Tests cut the last byte off or
// append to it to try both sides of that rule.
const Bytes kNatNegMagic = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

// The program's online client as the session sees it: voice calls recorded, a
// microphone that gives the packets it is handed.
class RecordingProgram final : public MPProgramOnline {
public:
    // The calls below are counted or stored without a lock, so they rely on running in the test's
    // own thread. ClientNatNegDatagram is the exception.
    void VoiceUpdate() override { ++voiceUpdates; }
    void PeerSocketThink(online::GTI2Socket*) override { ++socketThinks; }
    void StartOpenDevices() override { ++devicesStarted; }
    // Source 0 stands for the station's own voice. Other sources are reported as silent whatever
    // the flag says.
    bool IsSourceTalking(online::GVIDevice*, int source) override { return source == 0 && ownVoiceTalking; }
    int AvailableCaptureBytes(online::GVIDevice*) override { return microphone.empty() ? 0 : 1; }
    // Hands out the oldest packet. On entry *length is the room in the buffer, on success the
    // packet's size. A packet that doesn't fit is taken from the queue all the same and the call
    // returns false. The stamp rises on success alone, so the first packet delivered carries 1.
    bool CapturePacket(online::GVIDevice*, uint8_t* packet, int* length, uint16_t* frameStamp) override {
        if (microphone.empty()) return false;
        const Bytes next = microphone.front();
        microphone.erase(microphone.begin());
        if (static_cast<int>(next.size()) > *length) return false;
        std::copy(next.begin(), next.end(), packet);
        *length = static_cast<int>(next.size());
        *frameStamp = ++stamp;
        return true;
    }
    void PlayPacket(online::GVIDevice*, const uint8_t* packet, int length, int source, uint16_t, bool mute) override {
        // The bytes are copied, since the buffer belongs to the caller and may be reused after the
        // call.
        played.push_back({source, mute, Bytes(packet, packet + length)});
    }
    void PeerSend(online::GTI2Connection*, const uint8_t* message, int length) override {
        peerSent.emplace_back(message, message + length);
    }
    // Takes the mutex so that a call from a thread other than the test's can't clash with
    // natNegCount or with a test that reads the list under the same lock.
    void ClientNatNegDatagram(uint32_t, uint16_t, const uint8_t* data, size_t length) override {
        std::lock_guard lock(mutex);
        natNeg.emplace_back(data, data + length);
    }
    void ReportingError(int, const char* message) override { errors.emplace_back(message); }
    size_t natNegCount() {
        std::lock_guard lock(mutex);
        return natNeg.size();
    }

    struct Played {
        int source;
        bool mute;
        Bytes packet;
    };
    int voiceUpdates = 0, socketThinks = 0, devicesStarted = 0;
    bool ownVoiceTalking = false;
    // Packets waiting to be captured, front first. Tests fill it and the voice step empties it.
    std::vector<Bytes> microphone;
    uint16_t stamp = 0;
    std::vector<Played> played;
    std::vector<Bytes> peerSent;
    std::vector<std::string> errors;
    // Guards natNeg and nothing else. It isn't recursive, so natNegCount must not be called while
    // a test holds it.
    std::mutex mutex;
    std::vector<Bytes> natNeg;
};

// Handles that only the program's voice knows; the session never looks inside.
template <class T>
T* Handle(int n) {
    // Gives distinct, non-null addresses for distinct n within one type. n must stay from 0 to 7,
    // and the result is for comparing and passing on, not for dereferencing.
    static char storage[8];
    return reinterpret_cast<T*>(&storage[n]);
}

// Stations wired to one recording program, with the master and the availability service played by
// local sockets. The tests drive the clock by hand and look at what reached the services and the
// program.
class ProgramBuildTest : public RaceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(master.ok());
        ASSERT_TRUE(availability.ok());
        // The clock and the endpoints have to be in place before a station starts, because the
        // start itself turns on the reporting. Both services point to loopback, so nothing leaves
        // the machine.
        online::OnlineSetClock(&clock);
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.masterHost = kLoopback;
        e.masterPort = master.address().port;
        e.availabilityHost = kLoopback;
        e.availabilityPort = availability.address().port;
        online::OnlineSetEndpoints(e);
    }
    void TearDown() override {
        // Stations hold a pointer to program, a member of this class that is destroyed before
        // those of the base class. Clearing them here ends them while the program, the services
        // and the clock still exist.
        stations.clear();
        online::OnlineSetClock(nullptr);
    }
    Station& ProgramStation(const std::string& name) {
        Station& s = NewStation(name);
        // The program is set before the start, so that the start already calls it: the reporting
        // test expects the devices to be started as soon as Start returns.
        s.manager->SetProgramOnline(&program);
        return s;
    }
    Station& ProgramHost(bool rides, int voice = 0) {
        Station& h = ProgramStation("host");
        h.engine.global.GSHostPort = 0;
        h.engine.global.GSVoice = voice;
        h.engine.game.sport = 2;
        // EXPECT, because a function that returns a reference can't use ASSERT. The caller gets
        // the station even if the start failed.
        EXPECT_TRUE(h.manager->Start(true, rides, nullptr, 0, 0, false));
        return h;
    }
    // Heartbeats of several hosts gather in the one master, so they are told apart by source port.
    // This works because the reporting here sends from the game port. The result is null until one
    // has arrived.
    const mv2::testing::Qr2MasterService::Heartbeat* FirstHeartbeatFrom(Station& host) {
        master.pump(clock.milliseconds());
        for (const auto& h : master.heartbeats())
            if (h.from.port == HostPort(host)) return &h;
        return nullptr;
    }
    // With onGameConnection true the voice of a rider goes over its connection to the host. With
    // false it needs the socket and connection of voiceRoad, and its frames show up in PeerSend.
    void GiveDevices(Station& s, bool onGameConnection) {
        s.engine.voiceRoad.capture = Handle<online::GVIDevice>(1);
        s.engine.voiceRoad.playback = Handle<online::GVIDevice>(2);
        s.engine.voiceRoad.connectionFromNatNeg = onGameConnection;
    }

    mv2::testing::Qr2MasterService master{"Qx7rT2"};
    mv2::testing::AvailabilityService availability;
    RecordingProgram program;
};

// Transport is the answer for whatever doesn't begin with a complete service mark, short and empty
// datagrams included. The first case carries the query bytes at its end, which must not count.
TEST(ServiceDatagrams, EachKindGoesToItsOwner) {
    struct Case {
        const char* name;
        Bytes bytes;
        ServiceDatagram owner;
    };
    Bytes negotiation = kNatNegMagic;
    // Six more bytes after the magic make a packet of twelve. Both this and the bare magic belong
    // to the negotiation.
    negotiation.insert(negotiation.end(), {2, 1, 0, 0, 0, 42});
    const Case cases[] = {
        {"a transport packet", {0x80, 0x01, 0x00, 0x02, 0xFE, 0xFD}, ServiceDatagram::Transport},
        {"nothing", {}, ServiceDatagram::Transport},
        {"one byte of a query", {0xFE}, ServiceDatagram::Transport},
        {"a query's two bytes", {0xFE, 0xFD}, ServiceDatagram::QueryReporting},
        {"a query", {0xFE, 0xFD, 0x00, 1, 2, 3, 4, 0, 0, 0, 1}, ServiceDatagram::QueryReporting},
        {"the negotiation magic alone", kNatNegMagic, ServiceDatagram::NatNegotiation},
        {"a negotiation packet", negotiation, ServiceDatagram::NatNegotiation},
        {"five bytes of the magic", Bytes(kNatNegMagic.begin(), kNatNegMagic.end() - 1), ServiceDatagram::Transport},
        {"a forged magic", {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB3, 2, 1}, ServiceDatagram::Transport},
        {"reversed query bytes", {0xFD, 0xFE, 0x00}, ServiceDatagram::Transport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyServiceDatagram(c.bytes.data(), c.bytes.size()), c.owner);
    }
}

TEST_F(ProgramBuildTest, TheSocketsHandOverOnlyTheServicesDatagrams) {
    Station& host = ProgramStation("host");
    host.engine.global.GSHostPort = 0;
    host.engine.global.GSGameSpyLaunched = true;
    host.engine.game.sport = 2;
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    ASSERT_TRUE(host.manager->OnlineReportingActive());
    EXPECT_EQ(host.engine.gameSocket, host.manager->HostPeer()->GetSocket()) << "kept in the engine object";
    MV2MPManager* m = host.manager.get();
    const Bytes query = {0xFE, 0xFD, 0x00, 1, 2, 3, 4};
    const Bytes forged(kNatNegMagic.begin(), kNatNegMagic.end() - 1);
    EXPECT_TRUE(MV2MPManager::FilterHostServiceDatagram(0x0100007F, 5000, kNatNegMagic.data(), 6, m));
    EXPECT_TRUE(MV2MPManager::FilterHostServiceDatagram(0x0100007F, 5000, query.data(), query.size(), m));
    EXPECT_FALSE(MV2MPManager::FilterHostServiceDatagram(0x0100007F, 5000, forged.data(), forged.size(), m));

    // A station that does not host negotiates on its client socket before it connects.
    Station& rider = ProgramStation("rider");
    ASSERT_TRUE(rider.manager->Start(false, true, nullptr, 0, 0, false));
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    // The test doesn't choose the client socket's port, so it asks the system which one was bound.
    ASSERT_EQ(::getsockname(rider.manager->GetClientSocket(0), reinterpret_cast<sockaddr*>(&bound), &size), 0);
    mv2::testing::UdpEndpoint outside{kLoopback, 0};
    const auto to = mv2::testing::udpAddress(kLoopback, ntohs(bound.sin_port));
    // The two datagrams that must not be handed over go first. By the time the negotiation packet
    // is counted they have normally been through the filter, and the extra 50 ms gives a late one
    // the chance to show.
    outside.sendTo(to, query);
    outside.sendTo(to, forged);
    Bytes negotiation = kNatNegMagic;
    negotiation.insert(negotiation.end(), {2, 1, 0, 0, 0, 42});
    outside.sendTo(to, negotiation);
    ASSERT_TRUE(PumpUntil([&] { return program.natNegCount() == 1; }));
    PumpFor(50);
    // Taken after the last pumping, as the session's own delivery needs the same mutex. It is
    // released when the test body ends, before TearDown clears the stations.
    std::lock_guard lock(program.mutex);
    ASSERT_EQ(program.natNeg.size(), 1u) << "only the negotiation packet is the negotiation's";
    EXPECT_EQ(program.natNeg[0], negotiation);
}

// Heartbeats go out when the session was launched online or is to be listed on the Internet. Then
// natneg is "1", or "0" for a host with a static address. The LAN row expects no heartbeat, so its
// natneg text isn't looked at.
TEST_F(ProgramBuildTest, ReportingIsPublicWithNegotiationAsTheSettingsSay) {
    struct Case {
        const char* name;
        bool launched, staticIp, listInternet;
        bool reported;
        const char* natneg;
    };
    const Case cases[] = {
        {"an online session", true, false, false, true, "1"},
        {"an online session from a static address", true, true, false, true, "0"},
        {"listed on the Internet", false, false, true, true, "1"},
        {"a LAN game", false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station& host = ProgramStation(c.name);
        host.engine.global.GSHostPort = 0;
        host.engine.game.sport = 0;
        host.engine.global.GSGameSpyLaunched = c.launched;
        host.engine.global.IHaveAStaticIP = c.staticIp;
        host.engine.global.ListInternetServers = c.listInternet;
        ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
        // True for the LAN game too: its reporting runs and merely sends no heartbeats.
        EXPECT_TRUE(host.manager->OnlineReportingActive());
        EXPECT_EQ(program.devicesStarted, 1) << "the menus' devices start with the reporting";
        // The program outlives the stations of the loop, so the count goes back to zero for the
        // next case to see exactly one start again.
        program.devicesStarted = 0;
        clock.advanceMs(150);
        if (c.reported) {
            ASSERT_TRUE(PumpUntil([&] {
                // The reporting works by the test clock, which stands still unless moved. Each
                // look at the master therefore adds 20 ms.
                clock.advanceMs(20);
                return FirstHeartbeatFrom(host) != nullptr;
            }));
            EXPECT_EQ(FirstHeartbeatFrom(host)->value("natneg"), c.natneg);
            EXPECT_EQ(FirstHeartbeatFrom(host)->value("gamename"), "movantris2");
        } else {
            PumpFor(200);
            EXPECT_EQ(FirstHeartbeatFrom(host), nullptr) << "a LAN game sends no heartbeats";
        }
        // Ends this case's host before the next one starts. The reference host is dangling from
        // here on.
        stations.clear();
    }
    // The service is read once for all four cases, its requests having waited in the socket. The
    // check covers the first name, which sport 0 makes "movantris2".
    availability.pump();
    ASSERT_FALSE(availability.requests().empty()) << "every host asked whether the service is up";
    EXPECT_EQ(availability.requests().front(), "movantris2");
}

TEST_F(ProgramBuildTest, TheMastersRefusalGoesToTheProgram) {
    Station& host = ProgramStation("host");
    host.engine.global.GSHostPort = 0;
    host.engine.global.GSGameSpyLaunched = true;
    host.engine.game.sport = 1;
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    clock.advanceMs(150);
    ASSERT_TRUE(PumpUntil([&] {
        clock.advanceMs(20);
        return FirstHeartbeatFrom(host) != nullptr;
    }));
    EXPECT_EQ(FirstHeartbeatFrom(host)->value("gamename"), "ri2deruz");
    // The refusal goes to the address the heartbeat came from, so it arrives at the socket the
    // host reports on.
    master.sendAddError(FirstHeartbeatFrom(host)->from, 1, "The game name is not known.");
    ASSERT_TRUE(PumpUntil([&] {
        clock.advanceMs(20);
        return !program.errors.empty();
    }));
    // Compares the whole list, so a second report of the same refusal would fail too. The error
    // code isn't recorded.
    EXPECT_EQ(program.errors, std::vector<std::string>{"The game name is not known."});
}

TEST_F(ProgramBuildTest, ThePedalCarHostsWithoutTheServiceAndNoHostHasLanVoice) {
    Station& host = ProgramStation("host");
    host.engine.global.GSHostPort = 0;
    host.engine.global.GSVoice = 1;
    // The online launch is set on purpose: with sport 3 even that starts no reporting, and the
    // availability service isn't asked either.
    host.engine.global.GSGameSpyLaunched = true;
    host.engine.game.sport = 3;
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    EXPECT_FALSE(host.manager->OnlineReportingActive());
    EXPECT_EQ(host.manager->LanVoice(), nullptr);
    availability.pump();
    EXPECT_TRUE(availability.requests().empty());

    Station& rowing = ProgramHost(false);
    EXPECT_EQ(rowing.manager->LanVoice(), nullptr) << "the main program's voice is its own";
}

// Takes one condition away at a time and puts it back before the next, so each unchanged count has
// a single cause. ProcessPackets is called directly, which makes one call one possible voice step.
TEST_F(ProgramBuildTest, TheVoiceStepRunsOnlyWithARoadAndDevices) {
    // A spectator host: no rider, no voice connection, no negotiated connection.
    Station& host = ProgramStation("host");
    host.engine.global.GSHostPort = 0;
    host.engine.global.GSSpectator = true;
    host.engine.global.GSVoice = 1;
    GiveDevices(host, false);
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    host.manager->ProcessPackets();
    EXPECT_EQ(program.voiceUpdates, 0);

    // A station whose voice rides on the menus' voice connection.
    Station& rider = ProgramStation("rider");
    rider.engine.global.GSVoice = 1;
    GiveDevices(rider, false);
    // This station is never started. The voice step needs just the road and the devices, and the
    // handles are enough since they go no further than the recording program.
    rider.engine.voiceRoad.socket = Handle<online::GTI2Socket>(3);
    rider.engine.voiceRoad.connection = Handle<online::GTI2Connection>(4);
    rider.engine.voiceRoad.capture = nullptr;
    rider.manager->ProcessPackets();
    EXPECT_EQ(program.voiceUpdates, 0) << "no microphone";
    rider.engine.voiceRoad.capture = Handle<online::GVIDevice>(1);
    rider.engine.loadingProgress = 50;
    rider.manager->ProcessPackets();
    EXPECT_EQ(program.voiceUpdates, 0) << "not while the course loads";
    rider.engine.loadingProgress = 0;
    rider.engine.global.GSVoice = 0;
    rider.manager->ProcessPackets();
    EXPECT_EQ(program.voiceUpdates, 0) << "voice off";
    rider.engine.global.GSVoice = 1;
    program.microphone = {{1, 2, 3}};
    rider.manager->ProcessPackets();
    // Exactly one, although this is the fifth call in the test: the four before it did no voice
    // step.
    EXPECT_EQ(program.voiceUpdates, 1);
    EXPECT_EQ(program.socketThinks, 1);
    ASSERT_EQ(program.peerSent.size(), 1u);
    const uint8_t voice[] = {1, 2, 3};
    // The frame is built with stamp 1. Nothing was captured in the earlier steps, so this packet
    // is the first to raise the program's stamp.
    EXPECT_EQ(program.peerSent[0], online::BuildVoiceFrame(1, voice, 3));
    ASSERT_EQ(program.played.size(), 1u);
    EXPECT_EQ(program.played[0].source, 0);
    EXPECT_TRUE(program.played[0].mute) << "echo off: the own voice only marks the user as talking";
}

TEST_F(ProgramBuildTest, VoiceCrossesTheGameConnectionBothWaysAndTheTalkingByteFollows) {
    Station& host = ProgramHost(true, 1);
    host.engine.global.GSVOIPEcho = true;
    GiveDevices(host, false);
    // The rider gets a program of its own, so that what it captures, plays and sends isn't mixed
    // up with the host's. Being local, it goes before TearDown runs.
    RecordingProgram riderProgram;
    Station& rider = StartClient(host, "Anna");
    rider.manager->SetProgramOnline(&riderProgram);
    rider.engine.global.GSVoice = 1;
    GiveDevices(rider, true);
    // The host rides as well, so it needs a slot. Its number is the index into Records on both
    // stations.
    ASSERT_TRUE(PumpUntil([&] { return Joined(rider) && host.manager->MySlot() >= 0; }));
    const int hostSlot = host.manager->MySlot();
    EXPECT_EQ(rider.engine.global.GSVoice, 1) << "the session offers voice";
    EXPECT_EQ(rider.manager->LanVoice(), nullptr) << "and the rider joins no LAN voice";

    // The host talks with echo on: the rider receives the frame, the host hears itself.
    program.ownVoiceTalking = true;
    // One packet, captured once, while the talking flag stays on until the test clears it. Sound
    // and talking mark are thus checked separately.
    program.microphone = {{7, 7, 7, 7}};
    ASSERT_TRUE(PumpUntil([&] { return !rider.engine.voicePackets.empty(); }));
    const uint8_t hostVoice[] = {7, 7, 7, 7};
    // An entry of voicePackets pairs the sender's slot with the complete frame. The stamp is 1
    // again, as this is the host's first capture.
    EXPECT_EQ(rider.engine.voicePackets[0].second, online::BuildVoiceFrame(1, hostVoice, 4));
    EXPECT_FALSE(program.played.empty());
    EXPECT_FALSE(program.played[0].mute);
    EXPECT_EQ(host.manager->Records()[hostSlot].talking, 1) << "the talking byte follows the own voice";
    // The rider's Records are its own copy, so the byte has to cross the network first, hence the
    // waiting.
    ASSERT_TRUE(PumpUntil([&] { return rider.manager->Records()[hostSlot].talking == 1; }))
        << "before the race the others see it at once";

    // The rider talks back over the game connection.
    riderProgram.microphone = {{9, 9}};
    ASSERT_TRUE(PumpUntil([&] { return !host.engine.voicePackets.empty(); }));
    const uint8_t riderVoice[] = {9, 9};
    // The host files the frame under the rider's slot. The rider's stamp counts from its own
    // program, so its first frame is built with 1 too.
    EXPECT_EQ(host.engine.voicePackets[0].first, rider.manager->MySlot());
    EXPECT_EQ(host.engine.voicePackets[0].second, online::BuildVoiceFrame(1, riderVoice, 2));
    EXPECT_TRUE(riderProgram.peerSent.empty()) << "nothing on a voice connection of the menus";

    // Silence has to be passed on as well: once the own voice stops, the byte must drop back to 0.
    program.ownVoiceTalking = false;
    EXPECT_TRUE(PumpUntil([&] { return host.manager->Records()[hostSlot].talking == 0; }));
    stations.clear();  // before the rider's program goes
}

}  // namespace
}  // namespace mv2::mp::testing
