// MV2KTBike as a dedicated race server, in a process of its own: started as the
// server launcher starts it, and as a LAN server. The riders are race sessions of
// the test's own on loopback; the online service's availability endpoint and
// master are simulators that the test runs.
#include "engine/mp/mp_manager.h"
#include "engine/mp/tests/fake_mp_engine.h"
#include "mainapp/tests/program_run.h"
#include "online/core/endpoints.h"
#include "online/voice/tests/voice_fixture.h"
#include "online/voice/voice.h"
#include "online/voice/voice_messages.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "testing/online/availability_service.h"
#include "testing/online/qr2_master_service.h"
#include "testing/online/udp_endpoint.h"
#include "testing/temp_data_root.h"
#include "tools/serversetup/server_command_line.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace mv2::mainapp::testing {
namespace {

using mv2::testing::AvailabilityService;
using mv2::testing::Qr2MasterService;
using mv2::testing::UdpAddress;
using mv2::testing::UdpEndpoint;
using Bytes = std::vector<uint8_t>;

constexpr int kFrame = 320;  // 20 ms of voice at 16000 Hz

// A rider's station: its own race session on loopback, joined to the server.
struct Rider {
    Rider(const std::string& name, const std::string& bindAddress, int serverPort) {
        mp::MPGlobalSettings& g = engine.global;
        g.GSPlayerName = name;
        g.GSHostIP = bindAddress;
        g.GSHostPort = serverPort;
        g.GSEquipID = 7;
        engine.game.sport = 2;
        engine.characters[0] = {name, 0, 2};
        mp::MPEndpoints endpoints;
        endpoints.bindAddress = bindAddress;
        endpoints.anyClientPort = true;
        endpoints.broadcastAddress = bindAddress;
        session = std::make_unique<mp::MV2MPManager>(engine, SystemClock::Instance(), endpoints);
    }
    bool joined() const { return session->MySlot() >= 0; }

    mp::testing::FakeMPEngine engine;
    std::unique_ptr<mp::MV2MPManager> session;
};

class DedicatedServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(availability.ok());
        ASSERT_TRUE(master.ok());
        availability.setStatus("re2doduz", 0);
    }
    void TearDown() override {
        if (server.pid > 0) {
            kill(server.pid, SIGTERM);
            exitCode(server, 60s);
        }
    }
    // The service's endpoints and the race's address, as the program reads them.
    void writeSettings(const std::string& raceAddress, bool listInternetServers) {
        using namespace mv2::registry;
        Store store(root.registryFile());
        Key online;
        ASSERT_EQ(Key::create(Hive::LocalMachine, mv2::online::OnlineEndpointsKey, online, store), Success);
        ASSERT_EQ(online.setString("AvailabilityHost", "127.0.0.1"), Success);
        ASSERT_EQ(online.setDword("AvailabilityPort", availability.address().port), Success);
        ASSERT_EQ(online.setString("MasterHost", "127.0.0.1"), Success);
        ASSERT_EQ(online.setDword("MasterPort", master.address().port), Success);
        ASSERT_EQ(online.setString("RaceBindAddress", raceAddress), Success);
        Key product;
        ASSERT_EQ(Key::create(Hive::LocalMachine, "SOFTWARE\\Trelvan\\Movantris2Row\\", product, store), Success);
        ASSERT_EQ(product.setDword("ListInternetServers", listInternetServers ? 1 : 0), Success);
    }
    void startServer(const std::vector<std::string>& arguments) {
        const std::vector<std::string> environment = {
            "MV2_DATA_DIR=" + root.path().string(), "MV2_REGISTRY=" + root.registryFile().string(),
            "ALSOFT_DRIVERS=null",
            // No display: the server's window is the window layer's headless one.
            "SDL_VIDEODRIVER=none"};
        server = startProgram(MV2KTBIKE_PATH, arguments, environment, root.path() / "server.txt");
        ASSERT_GT(server.pid, 0);
    }
    bool serverRuns() { return waitpid(server.pid, nullptr, WNOHANG) == 0; }
    std::string serverOutput() const { return readAll(server.output); }

    // The simulators and the riders' sessions, every 10 ms, until `done` holds, the
    // server ends or a minute has passed.
    bool runUntil(const std::function<bool()>& done, const std::function<void()>& step = {}) {
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            availability.pump();
            master.pump(SystemClock::Instance().milliseconds());
            for (Rider* r : riders) r->session->ProcessPackets();
            if (step) step();
            if (done()) return true;
            if (!serverRuns()) return false;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    Rider& join(const std::string& name, const std::string& address, int port) {
        stations.push_back(std::make_unique<Rider>(name, address, port));
        Rider& r = *stations.back();
        EXPECT_TRUE(r.session->Start(false, true, "", 0, 0, false));
        riders.push_back(&r);
        return r;
    }

    mv2::testing::TempDataRoot root;
    AvailabilityService availability;
    Qr2MasterService master{""};
    ProgramRun server;
    mv2::testing::FakeClock voiceClock{1000};  // the test's own voice, frame by frame
    std::vector<std::unique_ptr<Rider>> stations;
    std::vector<Rider*> riders;
};

// A free UDP port on the address, for the server to take.
int freePort(const char* address) {
    UdpEndpoint probe(address, 0);
    return probe.ok() ? probe.address().port : 0;
}

// The Internet server as the launcher starts it, with voice: its riders' voice
// goes on to the others, and each hears of the session's players.
TEST_F(DedicatedServerTest, AnInternetServerRelaysItsRidersVoiceAndSendsThemTheLobbyList) {
    const int port = freePort("127.0.0.1");
    ASSERT_NE(port, 0);
    writeSettings("127.0.0.1", true);
    serversetup::ServerLaunch launch;
    launch.port = port;
    launch.sessionName = "Harbour";
    launch.voice = true;
    startServer(serversetup::ServerArguments(launch));
    UdpAddress reporter;
    auto reported = [&] {
        for (const auto& h : master.heartbeats())
            if (h.value("statechanged") == "3") {
                reporter = h.from;
                return true;
            }
        return false;
    };
    ASSERT_TRUE(runUntil(reported)) << serverOutput();

    Rider& ann = join("Ann", "127.0.0.1", port);
    Rider& ben = join("Ben", "127.0.0.1", port);
    ASSERT_TRUE(runUntil([&] {
        const auto& lists = ben.engine.playerLists;
        return ann.joined() && ben.joined() && !lists.empty() &&
               online::ParsePlayerListMessage(lists.back().data(), lists.back().size()) ==
                   std::vector<std::string>{"Ann", "Ben"};
    })) << serverOutput();

    // Ann talks into a microphone that hears a 440 Hz tone; Ben plays what the
    // server passes on.
    online::OnlineSetClock(&voiceClock);
    ASSERT_EQ(online::VoiceStartup(nullptr), 1);
    online::VoiceSetSampleRate(16000);
    ASSERT_EQ(online::VoiceSetCodec(3), 1);
    static online::ToneCapture* microphone = nullptr;
    static online::LoopbackPlayback* speaker = nullptr;
    static const online::VoiceStreamOpeners openers{
        [](const std::string&, int rate, int samples, int frames) -> std::unique_ptr<online::VoicePlaybackStream> {
            auto p = std::make_unique<online::LoopbackPlayback>();
            if (!p->open(rate, samples, frames)) return nullptr;
            speaker = p.get();
            return p;
        },
        [](const std::string&, int, int) -> std::unique_ptr<online::VoiceCaptureStream> {
            auto c = std::make_unique<online::ToneCapture>();
            c->generator = [](long n) {
                return static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2 * M_PI * 440 * n / 16000.0)));
            };
            microphone = c.get();
            return c;
        }};
    online::VoiceSetStreamOpeners(&openers);
    online::GVIDevice* mic = online::VoiceNewDevice(online::GVIDefaultDevice, online::GVICaptureDevice);
    online::GVIDevice* out = online::VoiceNewDevice(online::GVIDefaultDevice, online::GVIPlaybackDevice);
    ASSERT_TRUE(mic && out && microphone && speaker);
    online::VoiceStartDevice(mic, online::GVICaptureDevice);
    online::VoiceStartDevice(out, online::GVIPlaybackDevice);

    std::set<Bytes> sent;
    size_t played = 0;
    int frames = 0;
    auto talk = [&] {
        microphone->produce(kFrame);
        uint8_t packet[1024];
        int length = sizeof packet;
        uint16_t stamp = 0;
        if (online::VoiceCapturePacket(mic, packet, &length, &stamp, nullptr) == 1) {
            const Bytes frame = online::BuildVoiceFrame(stamp, packet, static_cast<size_t>(length));
            sent.insert(frame);
            ann.session->SendVoiceData(frame.data(), static_cast<int>(frame.size()), 0);
        }
        for (; played < ben.engine.voicePackets.size(); ++played) {
            const Bytes& m = ben.engine.voicePackets[played].second;
            EXPECT_EQ(sent.count(m), 1u) << "Ben hears Ann's frames as she sent them";
            if (auto f = online::ParseVoiceFrame(m.data(), m.size()))
                online::VoicePlayPacket(out, f->data, static_cast<int>(f->length), 1, f->frameStamp, 0);
        }
        if (played > 0) ++frames;
        voiceClock.advanceMs(20);
        speaker->render(kFrame);
        online::VoiceUpdate();
    };
    ASSERT_TRUE(runUntil([&] { return frames >= 100; }, talk)) << serverOutput();
    const size_t end = speaker->heard.size();
    ASSERT_GE(end, 16000u);
    EXPECT_NEAR(online::frequencyOf(speaker->heard, end - 16000, end), 440.0, 10.0);
    EXPECT_GT(*std::max_element(speaker->heard.end() - 16000, speaker->heard.end()), 4000) << "a tone, not silence";

    online::VoiceFreeDevice(mic);
    online::VoiceFreeDevice(out);
    online::VoiceCleanup();
    online::VoiceSetStreamOpeners(nullptr);
    online::OnlineSetClock(nullptr);

    // The master's refusal reaches the attendant as a message box, which a server
    // without a display writes as a line.
    const std::string refusal = "This server may not be listed.";
    master.sendAddError(reporter, 1, refusal);
    EXPECT_TRUE(runUntil([&] { return serverOutput().find(refusal) != std::string::npos; })) << serverOutput();
}

// "+LAN" with "+serveronly": a LAN server that lists no Internet servers keeps off
// the Internet master, and finds the next free port of its +20 steps when the
// game port is taken.
TEST_F(DedicatedServerTest, ALanServerStaysOffTheMasterAndStepsPastATakenPort) {
    // An address of its own on loopback keeps other tests' servers off these ports.
    const std::string address = "127.0." + std::to_string(getpid() % 200 + 20) + ".1";
    UdpEndpoint taken(address.c_str(), 27520);
    ASSERT_TRUE(taken.ok());
    UdpEndpoint browser(address.c_str(), 0);
    ASSERT_TRUE(browser.ok());
    writeSettings(address, false);
    startServer({"+LAN", "+serveronly"});

    // A browser's challenge request (again while the server starts), then its query
    // for the host name, at the next port.
    const UdpAddress next = mv2::testing::udpAddress(address.c_str(), 27540);
    std::optional<mv2::testing::Datagram> challenge;
    int turn = 0;
    ASSERT_TRUE(runUntil([&] {
        if (turn++ % 20 == 0) browser.sendTo(next, {0xFE, 0xFD, 0x09, 1, 2, 3, 4});
        return (challenge = browser.receive()).has_value();
    })) << serverOutput();
    ASSERT_GE(challenge->bytes.size(), 7u);
    ASSERT_EQ(challenge->bytes[0], 9);
    const auto value =
        static_cast<uint32_t>(std::stoll(std::string(challenge->bytes.begin() + 5, challenge->bytes.end() - 1)));
    Bytes query = {0xFE, 0xFD, 0x00, 1, 2, 3, 4};
    for (int shift = 24; shift >= 0; shift -= 8) query.push_back(static_cast<uint8_t>(value >> shift));
    query.insert(query.end(), {1, 1, 0, 0});
    browser.sendTo(next, query);
    std::optional<mv2::testing::Datagram> reply;
    ASSERT_TRUE(runUntil([&] {  // answers to the repeated challenge requests come first
        reply = browser.receive();
        return reply && !reply->bytes.empty() && reply->bytes[0] == 0;
    })) << serverOutput();
    const std::string text(reply->bytes.begin() + std::min<size_t>(5, reply->bytes.size()), reply->bytes.end());
    EXPECT_EQ(text.rfind("MV 2 KT LAN Session for Rowing", 0), 0u) << text;

    // Both answers came from passes that also ran the reporting's heartbeat timer:
    // a heartbeat would be at the master by now.
    master.pump(SystemClock::Instance().milliseconds());
    EXPECT_TRUE(master.heartbeats().empty()) << "a LAN server is not listed on the Internet master";
}

}  // namespace
}  // namespace mv2::mainapp::testing
