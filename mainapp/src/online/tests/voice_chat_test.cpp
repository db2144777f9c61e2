/*
 * Runs the manager's voice chat with made-up sound devices, a generated tone for the microphone
 * and a loopback for the speaker, and with a small voice server played by the test. It covers
 * three routes for voice and lobby list: a socket of the menus' own, the game connection of a
 * dedicated server, and the game connection after a negotiated join. Tests that need sound open
 * the devices first, start the chat and then move sound, network and updates forward in steps of
 * 20 ms. Results are read from the shared game fields, the recording engine and the menus.
 */
#include "mainapp/src/online/tests/online_fixture.h"
#include "online/core/crypto/md5.h"
#include "online/peer/peer_transport.h"
#include "online/voice/tests/voice_fixture.h"
#include "online/voice/voice.h"
#include "online/voice/voice_messages.h"
#include "online/voice/voice_streams.h"
#include "testing/eventually.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv2::mainapp::test {
namespace {

using online::LoopbackPlayback;
using online::ToneCapture;

constexpr int kFrame = 320;  // 20 ms at 16000 Hz

// Sample n of a 440 Hz sine at half of full scale. Its peak of about 16384 fits the 16-bit range,
// so nothing is clipped.
int16_t Tone(long n) {
    return static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2 * M_PI * 440 * n / 16000.0)));
}

// The voice server of the menus, as the test plays it on the peer transport: it
// accepts one talker, keeps its greeting and what it sends, and sends on request.
class TestVoiceServer {
public:
    TestVoiceServer() {
        // Set before the socket listens, so a connection attempt finds the object it belongs to.
        current() = this;
        ok = online::PeerSocketCreate(&socket, "127.0.0.1", 0, 0, nullptr) == online::PeerSuccess;
        if (ok) online::PeerSocketListen(socket, &onAttempt);
    }
    ~TestVoiceServer() {
        if (socket) online::PeerSocketClose(socket);
        current() = nullptr;
    }
    int port() const { return online::PeerSocketLocalPort(socket); }
    void pump() { online::PeerSocketThink(socket); }
    // Needs an accepted talker, so call it after the connection is up.
    int send(const std::vector<uint8_t>& message) {
        return online::PeerSend(talker, message.data(), static_cast<int>(message.size()), 1);
    }

    bool ok = false;
    online::GTI2Socket* socket = nullptr;
    online::GTI2Connection* talker = nullptr;
    std::string greeting;
    std::vector<std::vector<uint8_t>> received;

private:
    // The transport's callbacks are static functions and find the server through this pointer,
    // which is why one test may have just one server alive at a time.
    static TestVoiceServer*& current() {
        static TestVoiceServer* server = nullptr;
        return server;
    }
    static void onAttempt(online::GTI2Socket*, online::GTI2Connection* connection, uint32_t, uint16_t, int,
                          const unsigned char* message, int length) {
        TestVoiceServer* self = current();
        // Copied by length and not as a C string, so a closing zero byte sent with the greeting is
        // kept and can be checked.
        self->greeting.assign(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
        // Static because the transport is handed a pointer to it, which has to stay valid after
        // this function returns.
        static const online::PeerConnectionCallbacks callbacks{nullptr, &onReceived, nullptr, nullptr};
        if (online::PeerAccept(connection, &callbacks)) self->talker = connection;
    }
    static void onReceived(online::GTI2Connection*, const unsigned char* message, int length, int) {
        // Stored as a copy, which lets a test send the same frame back later.
        current()->received.emplace_back(message, message + length);
    }
};

// The manager with sound devices of the test: a tone for each microphone and
// OpenAL's loopback output for each speaker.
class VoiceChatTest : public OnlineManagerTest {
protected:
    // Plain pointers to streams that whoever asked for them owns, in order of opening. They are
    // good only while the device is open.
    static std::vector<ToneCapture*>& mics() {
        static std::vector<ToneCapture*> list;
        return list;
    }
    static std::vector<LoopbackPlayback*>& speakers() {
        static std::vector<LoopbackPlayback*> list;
        return list;
    }
    static std::unique_ptr<online::VoicePlaybackStream> openPlayback(const std::string&, int rate, int samples,
                                                                     int frames) {
        auto p = std::make_unique<LoopbackPlayback>();
        // A stream that does not open is neither recorded nor returned, so the first entry of
        // speakers() is one that works.
        if (!p->open(rate, samples, frames)) return nullptr;
        speakers().push_back(p.get());
        return p;
    }
    // Rate and size are ignored: this microphone delivers samples when the test tells it to.
    static std::unique_ptr<online::VoiceCaptureStream> openCapture(const std::string&, int, int) {
        auto c = std::make_unique<ToneCapture>();
        mics().push_back(c.get());
        return c;
    }
    void SetUp() override {
        OnlineManagerTest::SetUp();
        mics().clear();
        speakers().clear();
        // Static, since the voice code receives its address. It has to be in place before a device
        // is opened.
        static const online::VoiceStreamOpeners openers{&openPlayback, &openCapture};
        online::VoiceSetStreamOpeners(&openers);
        settings.GSVoice = 1;
        settings.GSVOIPCaptureLevel = 100;
        settings.GSVOIPPlaybackLevel = 100;
        settings.GSPlayerName = "Ann";
        // Mixed case on purpose: the greeting must carry the digest of the address in lower case.
        settings.OnlineEmailAddress = "Ann@Example.org";
    }
    void TearDown() override {
        // The manager goes while the test's openers are still set; taking them away first would
        // change the source of its devices under a live manager.
        OnlineSessionManager::Destroy();
        online::VoiceSetStreamOpeners(nullptr);
        OnlineManagerTest::TearDown();
    }
    // The system's default devices, opened as the menus' select requests do.
    void openDevices() {
        // Made before the devices are stored, because constructing the manager resets shared
        // online state.
        manager();
        game.captureDevice = online::VoiceNewDevice(online::GVIDefaultDevice, online::GVICaptureDevice);
        game.playbackDevice = online::VoiceNewDevice(online::GVIDefaultDevice, online::GVIPlaybackDevice);
        ASSERT_NE(game.captureDevice, nullptr);
        ASSERT_NE(game.playbackDevice, nullptr);
        online::VoiceStartDevice(game.captureDevice, online::GVICaptureDevice);
        online::VoiceStartDevice(game.playbackDevice, online::GVIPlaybackDevice);
    }
    // 20 ms of the microphone (a tone or silence) and of the speaker per update.
    bool talkUntil(bool talking, const std::function<bool()>& done, int turns = 200) {
        for (int turn = 0; turn < turns; ++turn) {
            mics()[0]->generator = talking ? Tone : [](long) { return int16_t(0); };
            mics()[0]->produce(kFrame);
            speakers()[0]->render(kFrame);
            pumpAll();
            manager().Update();
            if (done()) return true;
            clock.advanceMs(20);
        }
        return false;
    }
    static std::string digestOf(const std::string& text) {
        char hex[online::Md5HexBytes] = {};
        online::Md5HexOfBuffer(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex);
        return hex;
    }
};

TEST_F(VoiceChatTest, InLanModeNoVoiceChatStarts) {
    openDevices();
    manager().RefreshServerList(true);
    // True here means that nothing went wrong, not that a chat is running; the next two checks
    // show that none is.
    EXPECT_TRUE(manager().StartVoiceChat(false));
    EXPECT_FALSE(manager().voiceActive());
    EXPECT_EQ(game.voiceSocket, nullptr);
}

TEST_F(VoiceChatTest, VoiceAndTheLobbyListTravelWithTheRaceHostsVoiceServer) {
    TestVoiceServer server;
    ASSERT_TRUE(server.ok);
    pumps.push_back([&] { server.pump(); });
    settings.GSHostIP = "127.0.0.1";
    // Voice is expected two ports above the race host's game port, so a game port of 27520 would
    // mean 27522. Subtracting 2 makes the manager arrive at the test server.
    settings.GSHostPort = server.port() - 2;
    // Differs from the host's address on purpose: the connection goes to the host while the shared
    // field still takes this setting.
    settings.GSVOIPServerIP = "10.1.2.3";
    openDevices();
    // Below the 0.1 that the chat sets, so that the raise can be seen.
    online::VoiceSetCaptureThreshold(game.captureDevice, 0.02);
    // The Internet list is up in the menus (in a race the race's pass serves the voice).
    checkAvailability();
    manager().RefreshServerList(false);
    ASSERT_FALSE(manager().lanBrowse());

    ASSERT_TRUE(manager().StartVoiceChat(true));
    EXPECT_TRUE(manager().voiceActive());
    EXPECT_EQ(game.voiceServerAddress, inet_addr("10.1.2.3"))
        << "the voice server's setting, also on the way to a host";
    EXPECT_DOUBLE_EQ(online::VoiceGetCaptureThreshold(game.captureDevice), 0.1) << "raised for the chat";
    ASSERT_TRUE(updateUntil([&] { return game.voiceConnection != nullptr; }, 5000));
    EXPECT_EQ(server.greeting, "Ann (" + digestOf("ann@example.org") + ")" + std::string(1, '\0'));
    EXPECT_EQ(server.greeting.find('@'), std::string::npos) << "the address is not handed to the voice server";
    EXPECT_EQ(engine.published.connection, game.voiceConnection);
    EXPECT_EQ(engine.published.capture, game.captureDevice);
    EXPECT_EQ(engine.published.playback, game.playbackDevice);

    // The lobby list arrives as the menus' array.
    ASSERT_EQ(server.send(online::BuildPlayerListMessage({"Ann", "Ben <3"})), online::PeerSuccess);
    ASSERT_TRUE(updateUntil([&] { return menus.lastArray("lobbyList") != nullptr; }, 2000));
    const auto* lobby = menus.lastArray("lobbyList");
    ASSERT_EQ(lobby->items.size(), 2u);
    EXPECT_EQ(lobby->items[1].element, "player");
    EXPECT_EQ(lobby->items[1].attributes[0], (std::pair<std::string, std::string>{"name", "Ben <3"}));
    EXPECT_EQ(game.lobbyPlayerNames, (std::vector<std::string>{"Ann", "Ben <3"}));

    // Ann talks: her voice frames reach the server, she hears herself only muted,
    // and her talking byte blinks.
    ASSERT_TRUE(talkUntil(true, [&] { return server.received.size() >= 3; }));
    for (const auto& m : server.received) EXPECT_TRUE(online::ParseVoiceFrame(m.data(), m.size())) << m.size();
    EXPECT_TRUE(online::VoiceIsSourceTalking(game.playbackDevice, 0)) << "her own packets go to the mix, muted";
    EXPECT_NE(std::find(engine.talkingChanges.begin(), engine.talkingChanges.end(), true), engine.talkingChanges.end());
    EXPECT_NE(std::find(engine.talkingChanges.begin(), engine.talkingChanges.end(), false),
              engine.talkingChanges.end());

    // The server sends a frame back: it is played as the server's voice.
    const uint32_t serverAddress = game.voiceConnection->remoteAddress;
    server.send(server.received.back());
    // The microphone is silent now; what makes this source talk is the frame that was sent back.
    ASSERT_TRUE(talkUntil(false, [&] {
        return online::VoiceIsSourceTalking(game.playbackDevice, static_cast<int>(serverAddress)) != 0;
    }));

    // With voice off nothing is sent and what arrives is dropped.
    settings.GSVoice = 0;
    // Waits for the last sound of the server to run out, otherwise the check below would still
    // hear the earlier frame.
    ASSERT_TRUE(talkUntil(
        false, [&] { return !online::VoiceIsSourceTalking(game.playbackDevice, static_cast<int>(serverAddress)); }));
    const size_t sent = server.received.size();
    server.send(server.received.back());
    // A negative check: for 25 turns, half a second, Ann speaks and the server's frame is waiting,
    // and neither a new frame at the server nor a playing source may show up.
    ASSERT_FALSE(talkUntil(
        true,
        [&] {
            return server.received.size() > sent ||
                   online::VoiceIsSourceTalking(game.playbackDevice, static_cast<int>(serverAddress));
        },
        25));
    EXPECT_FALSE(engine.ownTalking);

    manager().EndVoiceSession();
    EXPECT_FALSE(manager().voiceActive());
    EXPECT_EQ(game.voiceSocket, nullptr);
    EXPECT_EQ(game.voiceConnection, nullptr);
    // The engine must let go of the connection and devices as well, as it would otherwise keep
    // pointers to a session that has ended.
    EXPECT_EQ(engine.published.connection, nullptr);
    EXPECT_EQ(engine.published.capture, nullptr);
}

TEST_F(VoiceChatTest, AVoiceServerThatCannotBeReachedIsAnErrorBox) {
    openDevices();
    // Names ending in .invalid are reserved and have no address, so the look-up itself is what
    // fails.
    settings.GSVOIPServerIP = "no-such-voice.invalid";
    // The look-up runs on its own thread, so the start reports success and the failure turns up in
    // a later update.
    EXPECT_TRUE(manager().StartVoiceChat(false));
    EXPECT_TRUE(manager().voiceActive()) << "the name is looked up meanwhile";
    // The look-up thread answers in real time, however slowly it is scheduled; the
    // menus go on updating until its answer comes.
    ASSERT_TRUE(testing::eventually(
        [&] {
            pumpAll();
            manager().Update();
            return !menus.boxes.empty();
        },
        10000));
    EXPECT_FALSE(manager().voiceActive());
    ASSERT_EQ(menus.boxes.size(), 1u);
    EXPECT_EQ(menus.boxes[0].text, OnlineSessionManager::VoiceConnectFailedText);
    EXPECT_EQ(menus.boxes[0].icon, OnlineMenus::IconError);
}

TEST_F(VoiceChatTest, AVoiceServerThatDoesNotAnswerIsAnErrorBoxToo) {
    openDevices();
    checkAvailability();
    manager().RefreshServerList(false);
    settings.GSVOIPServerIP = "127.0.0.1";  // nothing listens on the voice server's port here
    EXPECT_TRUE(manager().StartVoiceChat(false));
    EXPECT_TRUE(manager().voiceActive());
    // A numeric address needs no look-up, so it is known as soon as the call returns.
    EXPECT_EQ(game.voiceServerAddress, inet_addr("127.0.0.1"));
    ASSERT_TRUE(updateUntil([&] { return !menus.boxes.empty(); }, 6000)) << "within the 5 s of the connection";
    EXPECT_EQ(menus.boxes[0].text, OnlineSessionManager::VoiceConnectFailedText);
    EXPECT_EQ(game.voiceConnection, nullptr);
    EXPECT_EQ(engine.published.connection, nullptr);
}

TEST_F(VoiceChatTest, LevelsArePercentOfTheDeviceVolume) {
    openDevices();
    // The fixture starts at 100, so 50 and 0 come first to prove that the volume really changes.
    for (int level : {50, 0, 100}) {
        SCOPED_TRACE(level);
        settings.GSVOIPCaptureLevel = level;
        manager().ApplyCaptureLevel();
        EXPECT_DOUBLE_EQ(online::VoiceGetDeviceVolume(game.captureDevice, online::GVICaptureDevice), level * 0.01);
    }
    // The output's volume is in hundredths of a decibel.
    const std::pair<int, int32_t> outputs[] = {{50, -1386}, {0, -10000}, {100, 0}};
    for (const auto& [level, hundredths] : outputs) {
        SCOPED_TRACE(level);
        settings.GSVOIPPlaybackLevel = level;
        manager().ApplyPlaybackLevel();
        EXPECT_EQ(speakers()[0]->volume, hundredths);
    }
    manager().SetMicSensitivity(0.3);
    EXPECT_DOUBLE_EQ(online::VoiceGetCaptureThreshold(game.captureDevice), 0.3);
    // The index -1 selects no device, which leaves both fields null. The recorded stream pointers
    // must not be used after this.
    manager().SelectCaptureDevice(-1);
    manager().SelectPlaybackDevice(-1);
    EXPECT_EQ(game.captureDevice, nullptr);
    EXPECT_EQ(game.playbackDevice, nullptr);
}

TEST_F(VoiceChatTest, ADedicatedServerServesVoiceAndTheLobbyOnItsGameConnection) {
    // Both settings are in place before the manager is made, since its construction alone starts
    // the voice service here, with no call to StartVoiceChat.
    settings.GSSpectator = true;
    settings.GSGameSpyLaunched = true;
    manager();
    EXPECT_TRUE(engine.connectionFromNatNeg);
    EXPECT_TRUE(manager().voiceActive());
    EXPECT_TRUE(game.voiceEnabled);
    EXPECT_TRUE(game.isVoiceServer);
    EXPECT_EQ(game.captureDevice, nullptr);
    // The machine running the test may have no playback device, so the check depends on the list.
    if (!manager().playbackDevices().empty()) {
        EXPECT_NE(game.playbackDevice, nullptr) << "the first playback device opens";
    }
    ASSERT_TRUE(engine.callbacks.voicePacket && engine.callbacks.playerAdded && engine.callbacks.playerDeleted);
    // A dedicated server hands out the lobby list and does not receive one, so this callback stays
    // unset.
    EXPECT_EQ(engine.callbacks.playerListText, nullptr);

    char ann[] = "Ann", ben[] = "Ben", cy[] = "Cy";
    engine.callbacks.playerAdded(0, ann, nullptr);
    engine.callbacks.playerAdded(9, ben, nullptr);  // beyond the count: appended
    engine.callbacks.playerAdded(0, cy, nullptr);
    engine.callbacks.playerDeleted(7);  // nobody there: the list is still resent
    // Ann goes in at 0, Ben at 9 is past the end and follows her, and Cy at 0 moves both back by
    // one. Removing slot 7 changes nothing. Four calls therefore mean four lists sent, the last
    // two alike.
    EXPECT_EQ(game.lobbyPlayerNames, (std::vector<std::string>{"Cy", "Ann", "Ben"}));
    ASSERT_EQ(engine.sentPlayerLists.size(), 4u);
    EXPECT_EQ(engine.sentPlayerLists[3], online::BuildPlayerListMessage({"Cy", "Ann", "Ben"}));
    engine.callbacks.playerDeleted(1);
    EXPECT_EQ(game.lobbyPlayerNames, (std::vector<std::string>{"Cy", "Ben"}));

    // A rider's voice frame goes on to the others; anything else is not voice.
    const uint8_t voice[3] = {1, 2, 3};
    std::vector<uint8_t> frame = online::BuildVoiceFrame(7, voice, sizeof voice);
    engine.callbacks.voicePacket(4, frame.data(), static_cast<unsigned>(frame.size()));
    // One byte too many makes the frame fail the check of its length, so the count of relayed
    // frames stays at 1.
    frame.push_back(0);
    engine.callbacks.voicePacket(4, frame.data(), static_cast<unsigned>(frame.size()));
    ASSERT_EQ(engine.sentVoice.size(), 1u);
    EXPECT_EQ(engine.sentVoice[0].slot, 4);
    EXPECT_TRUE(engine.sentVoice[0].relay);
    EXPECT_EQ(engine.sentVoice[0].message, online::BuildVoiceFrame(7, voice, sizeof voice));
}

TEST_F(VoiceChatTest, AfterANegotiatedJoinVoiceAndTheLobbyRideOnTheGameConnection) {
    openDevices();
    // Set after the devices are opened, because that creates the manager and its construction
    // clears this flag.
    engine.connectionFromNatNeg = true;
    ASSERT_TRUE(manager().StartVoiceChat(true));
    EXPECT_TRUE(manager().voiceActive());
    EXPECT_EQ(game.voiceSocket, nullptr) << "no socket of the menus' own";
    EXPECT_EQ(engine.published.capture, game.captureDevice);
    EXPECT_EQ(engine.published.playback, game.playbackDevice);
    // Unlike on the dedicated server, the list callback is set here: the lobby list comes in over
    // the game connection.
    ASSERT_TRUE(engine.callbacks.playerListText && engine.callbacks.voicePacket);
    std::vector<uint8_t> list = online::BuildPlayerListMessage({"Ben", "Ann"});
    engine.callbacks.playerListText(list.data(), static_cast<unsigned>(list.size()));
    ASSERT_NE(menus.lastArray("lobbyList"), nullptr);
    EXPECT_EQ(menus.lastArray("lobbyList")->items.size(), 2u);
    list[8] = 99;  // a count that does not match
    engine.callbacks.playerListText(list.data(), static_cast<unsigned>(list.size()));
    // The damaged list is dropped as a whole, and the menus keep the two names they already have.
    EXPECT_EQ(menus.count("lobbyList"), 1);
}

}  // namespace
}  // namespace mv2::mainapp::test
