// A race hosted by the main program's online code, end to end: the host reports
// to the simulated master, a second station finds it in the Internet list, reaches
// it through the simulated NAT negotiation, joins the race and talks with it.
#include "engine/mp/mp_manager.h"
#include "engine/mp/tests/fake_mp_engine.h"
#include "mainapp/src/online/program_online.h"
#include "mainapp/src/online/tests/online_fixture.h"
#include "mainapp/src/online/tests/race_host_station.h"
#include "online/voice/tests/voice_fixture.h"
#include "online/voice/voice.h"
#include "online/voice/voice_streams.h"
#include "testing/online/natneg_service.h"
#include "testing/online/qr2_master_service.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv2::mainapp::test {
namespace {

using mv2::testing::MasterListService;
using mv2::testing::NatNegService;
using mv2::testing::Qr2MasterService;

// raceUntil produces one such frame for each 20 ms it moves the clock, so this number and that
// step have to change together.
constexpr int kFrame = 320;  // 20 ms at 16000 Hz

// Borrowed pointer to the latest capture stream; the caller of openMicrophone owns the stream.
// Null until a capture device is opened, which is why raceUntil checks it.
online::ToneCapture* gMicrophone = nullptr;

std::unique_ptr<online::VoicePlaybackStream> openSpeaker(const std::string&, int rate, int samples, int frames) {
    auto p = std::make_unique<online::LoopbackPlayback>();
    if (!p->open(rate, samples, frames)) return nullptr;
    return p;
}

std::unique_ptr<online::VoiceCaptureStream> openMicrophone(const std::string&, int, int) {
    auto c = std::make_unique<online::ToneCapture>();
    // Sample n of a 330 Hz sine at half of full scale, so the peak of about 16383 stays well
    // inside int16_t. The host station's tone is 440 Hz.
    c->generator = [](long n) {
        return static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2 * M_PI * 330 * n / 16000.0)));
    };
    gMicrophone = c.get();
    return c;
}

// The joining station's engine: its race session (the main program's build) and
// the engine object's voice fields, as the program's online front end uses them.
class JoinerEngine final : public OnlineEngineLink {
public:
    // The engine's settings are filled in before the session is built on them. Sport 2 and
    // equipment 7 are the same values the host station sets for its race.
    JoinerEngine(Clock& clock) {
        mp::MPGlobalSettings& g = engine.global;
        g.GSPlayerName = "Ben";
        g.GSVoice = 1;
        g.GSEquipID = 7;
        engine.game.sport = 2;
        engine.characters[0] = {"Ben", 0, 1};
        mp::MPEndpoints endpoints;
        endpoints.bindAddress = "127.0.0.1";
        endpoints.anyClientPort = true;
        endpoints.broadcastAddress = "127.0.0.1";
        session = std::make_unique<mp::MV2MPManager>(engine, clock, endpoints);
        session->SetProgramOnline(&program);
    }
    // The session's pass, and the voice it brings to the callback the menus' voice registered.
    void Pass() {
        session->ProcessPackets();
        // The list is not emptied here; delivered marks how far it has been read. With three
        // packets and delivered at 1, the second and third go out and delivered becomes 3. Packets
        // that arrive while no callback is registered are counted too, so they are dropped rather
        // than kept for later.
        for (; delivered < engine.voicePackets.size(); ++delivered) {
            auto& [slot, message] = engine.voicePackets[delivered];
            if (callbacks.voicePacket)
                callbacks.voicePacket(slot, message.data(), static_cast<unsigned>(message.size()));
        }
    }

    online::GTI2Connection* GameSpyVOIPConnection() const override { return engine.voiceRoad.connection; }
    void SetIsConnectionFromNatNeg(bool fromNatNeg) override { engine.voiceRoad.connectionFromNatNeg = fromNatNeg; }
    // Starts the session as a client: the first argument is false here and true in the host
    // station. A socket number of zero or below is turned into InvalidOnlineSocket, so callers
    // have one value to test for.
    online::OnlineSocket StartClientGameSocket() override {
        if (!session->Start(false, true, nullptr, 0, 0, false)) return online::InvalidOnlineSocket;
        const int socket = session->GetClientSocket(0);
        return socket > 0 ? socket : online::InvalidOnlineSocket;
    }
    void ClearVoiceCallbacks() override { callbacks = {}; }
    bool GetIsConnectionFromNatNeg() const override { return engine.voiceRoad.connectionFromNatNeg; }
    // Merges instead of replacing: an empty callback in c leaves the registered one in place, so
    // the two can be registered by separate calls. Removing them takes ClearVoiceCallbacks.
    void RegisterVoiceCallbacks(const EngineVoiceCallbacks& c) override {
        if (c.voicePacket) callbacks.voicePacket = c.voicePacket;
        if (c.playerListText) callbacks.playerListText = c.playerListText;
    }
    // Stores the pointers without taking ownership. The connectionFromNatNeg flag is left alone,
    // because SetIsConnectionFromNatNeg sets it separately.
    void PublishVoice(online::GTI2Socket* socket, online::GTI2Connection* connection, online::GVIDevice* capture,
                      online::GVIDevice* playback) override {
        engine.voiceRoad.socket = socket;
        engine.voiceRoad.connection = connection;
        engine.voiceRoad.capture = capture;
        engine.voiceRoad.playback = playback;
    }
    void SendVoice(int, bool, const uint8_t* message, size_t length) override {
        session->SendVoiceData(message, static_cast<int>(length), 0);
    }
    void SendPlayerList(const uint8_t* message, size_t length) override {
        session->HostSendVoicePlayerList(message, static_cast<int>(length));
    }
    bool OwnTalking() const override { return talking; }
    void SetOwnTalking(bool t) override { talking = t; }

    mp::testing::FakeMPEngine engine;
    ProgramOnline program;
    std::unique_ptr<mp::MV2MPManager> session;
    EngineVoiceCallbacks callbacks;
    size_t delivered = 0;
    bool talking = false;
};

class OnlineRaceTest : public OnlineManagerTest {
protected:
    void SetUp() override {
        OnlineManagerTest::SetUp();
        ASSERT_TRUE(natNeg.ok());
        ASSERT_TRUE(qr2Master.ok());
        // The ports are read from the running services, and the endpoints are passed on only after
        // all of them are filled in.
        endpoints.natNegPort = natNeg.port();
        endpoints.masterHost = "127.0.0.1";
        endpoints.masterPort = qr2Master.address().port;
        online::OnlineSetEndpoints(endpoints);
        OnlineSessionManager::SetContext({&menus, &joiner, &settings, &game, nullptr, 2});
        // Static because VoiceSetStreamOpeners is given its address, which has to outlive SetUp.
        // TearDown withdraws it with a null pointer.
        static const online::VoiceStreamOpeners openers{&openSpeaker, &openMicrophone};
        online::VoiceSetStreamOpeners(&openers);
        settings.GSVoice = 1;
        settings.GSVOIPCaptureLevel = 100;
        settings.GSVOIPPlaybackLevel = 100;
        settings.GSPlayerName = "Ben";
        pumps.push_back([this] {
            qr2Master.pump(clock.milliseconds());
            natNeg.pump();
            forwardNatCookies();
        });
    }
    // The session manager goes first because its context points at joiner, menus and game. The two
    // race sessions follow while the simulated services still exist, and the base fixture is taken
    // down last.
    void TearDown() override {
        OnlineSessionManager::Destroy();
        joiner.session.reset();
        host.reset();
        online::VoiceSetStreamOpeners(nullptr);
        OnlineManagerTest::TearDown();
    }
    // The list master hands a browser's NAT cookie to the host through the
    // reporting master, as the service does.
    void forwardNatCookies() {
        for (; forwarded < master.messages().size(); ++forwarded) {
            const auto& m = master.messages()[forwarded];
            // The cookie is the last 10 bytes, so a 16-byte message yields bytes 6 to 15. Messages
            // of another type, shorter ones and those seen before hostHeartbeat is set are skipped
            // for good, since forwarded moves past them as well. The key is incremented before
            // use, so the first message sent has key 1 and later ones differ.
            if (m.type != 2 || m.bytes.size() < 10 || !hostHeartbeat) continue;
            const std::vector<uint8_t> cookie(m.bytes.end() - 10, m.bytes.end());
            qr2Master.sendClientMessage(hostHeartbeat->from, ++messageKey, cookie);
        }
    }
    // Both stations' passes, the menus' update and 20 ms of the joiner's
    // microphone, until the condition holds or the time is up.
    bool raceUntil(const std::function<bool()>& done, uint64_t limitMs = 30000) {
        // The limit counts time on the test's clock, not real time: 30000 ms allows 1501 passes,
        // as both 0 and the limit are included. The condition is checked after both stations have
        // had their pass and before the clock moves, so success leaves the time where it was met.
        for (uint64_t t = 0; t <= limitMs; t += 20) {
            if (gMicrophone) gMicrophone->produce(kFrame);
            pumpAll();
            host->Pump();
            joiner.Pass();
            manager().Update();
            online::VoiceUpdate();
            if (done()) return true;
            clock.advanceMs(20);
        }
        return false;
    }
    // Matches on the sending port as well as on the state value, and gives null until such a
    // heartbeat has arrived, so it can be polled.
    const Qr2MasterService::Heartbeat* heartbeatFromHost() {
        for (const auto& h : qr2Master.heartbeats())
            if (h.from.port == host->Port() && h.value("statechanged") == "3") return &h;
        return nullptr;
    }

    NatNegService natNeg{clock};
    Qr2MasterService qr2Master{""};
    JoinerEngine joiner{clock};
    // The fixture owns the station; deleting it through the virtual destructor also undoes the
    // online settings made in the station's library.
    std::unique_ptr<RaceHostStation> host{MakeRaceHostStation()};
    // Null until the test has seen the host's report. Until then forwardNatCookies has no address
    // to send to.
    const Qr2MasterService::Heartbeat* hostHeartbeat = nullptr;
    size_t forwarded = 0;
    uint32_t messageKey = 0;
};

TEST_F(OnlineRaceTest, AHostedRaceIsListedReachedThroughNatNegotiationAndCarriesVoiceBothWays) {
    checkAvailability();
    RaceHostStation::Setup setup;
    setup.clock = &clock;
    setup.endpoints = endpoints;
    setup.resolver = [](const char* name) -> uint32_t {
        const std::string n(name);
        if (n.size() == 12 && n.rfind("natneg", 0) == 0 && n[6] >= '1' && n[6] <= '3')
            return inet_addr(("127.0.0." + std::to_string(n[6] - '0' + 1)).c_str());
        return INADDR_NONE;
    };
    ASSERT_TRUE(host->Start(setup));
    ASSERT_TRUE(host->Reporting());

    // The host reports itself, ready for NAT negotiation.
    ASSERT_TRUE(raceUntil([&] { return (hostHeartbeat = heartbeatFromHost()) != nullptr; }));
    EXPECT_EQ(hostHeartbeat->value("gamename"), "re2doduz");
    EXPECT_EQ(hostHeartbeat->value("natneg"), "1");
    EXPECT_EQ(hostHeartbeat->value("hostname"), "Lakeside race");

    // The master lists it behind a router that takes no unsolicited datagrams.
    MasterListService::Server listed;
    listed.flags = 0x02 | 0x10 | 0x40;
    listed.ip = inet_addr("127.0.0.9");
    listed.port = static_cast<uint16_t>(host->Port());
    listed.privateIp = inet_addr("127.0.0.1");
    listed.values = {{"hostname", hostHeartbeat->value("hostname")}, {"numplayers", "1"}, {"maxplayers", "8"}};
    master.addServer(listed);

    // The second station finds it and joins through the negotiation.
    manager();
    // The devices are stored in game, which the session manager received by pointer in SetContext.
    game.captureDevice = online::VoiceNewDevice(online::GVIDefaultDevice, online::GVICaptureDevice);
    game.playbackDevice = online::VoiceNewDevice(online::GVIDefaultDevice, online::GVIPlaybackDevice);
    ASSERT_NE(game.captureDevice, nullptr);
    ASSERT_NE(game.playbackDevice, nullptr);
    manager().RefreshServerList(false);
    ASSERT_TRUE(raceUntil([&] { return manager().servers().size() == 1; }));
    // Starts non-empty so that the check below proves the call cleared it.
    std::string address = "untouched";
    ASSERT_EQ(manager().ConnectToServer(manager().servers().begin()->first, address), 0);
    EXPECT_TRUE(address.empty()) << "the address comes with the negotiation";
    // State 0 means the negotiation is still running, so this waits for any outcome, and the next
    // line insists on 1. The longer limit allows up to 3001 passes.
    ASSERT_TRUE(raceUntil([&] { return manager().connectState() != 0; }, 60000));
    ASSERT_EQ(manager().connectState(), 1) << ::testing::PrintToString(menus.boxes.size());
    EXPECT_EQ(manager().connectAddress(), "127.0.0.1:" + std::to_string(host->Port()));
    EXPECT_TRUE(joiner.GetIsConnectionFromNatNeg()) << "voice rides on the game connection";
    EXPECT_EQ(natNeg.malformed(), 0);
    bool hostNegotiated = false;
    for (const std::string& line : host->Log())
        hostNegotiated = hostNegotiated || line.rfind("NatNeg connects to socket: ", 0) == 0;
    EXPECT_TRUE(hostNegotiated) << "the host negotiated on its race socket";

    // The race connection goes where the negotiation led.
    ASSERT_TRUE(joiner.session->ConnectToHost("127.0.0.1", host->Port(), 0, 0));
    // A slot is negative until the race assigns one. Both are needed before the voice check,
    // because voice sources are identified by slot number.
    ASSERT_TRUE(raceUntil([&] { return joiner.session->MySlot() >= 0 && host->Slot() >= 0; }));
    const int hostSlot = host->Slot();
    const int joinerSlot = joiner.session->MySlot();

    // Voice both ways: the host's rider and the joiner talk, and each hears the other.
    ASSERT_TRUE(manager().StartVoiceChat(true));
    // No separate voice socket is opened, since voice uses the game connection.
    EXPECT_EQ(game.voiceSocket, nullptr);
    // Both directions must be heard in the same pass; one station hearing the other is not enough.
    ASSERT_TRUE(raceUntil(
        [&] { return host->Hears(joinerSlot) && online::VoiceIsSourceTalking(game.playbackDevice, hostSlot) != 0; }));
}

}  // namespace
}  // namespace mv2::mainapp::test
