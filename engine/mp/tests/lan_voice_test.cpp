/*
 * Sends a generated tone from one voice client to another through the host's voice server and
 * measures what comes out, then checks cases where part of the voice path cannot open. The openers
 * in TestSound create the streams and keep plain pointers to them, through which TalkUntil feeds a
 * microphone and drains a speaker. Each turn makes 20 ms of sound, moves the clock by 20 ms and
 * pumps the stations, so sound and clock stay in step. The last test leaves the race managers out
 * and drives the voice layer directly.
 */
#include "engine/mp/lan_voice.h"
#include "engine/mp/tests/race_fixture.h"
#include "online/core/online_clock.h"
#include "online/voice/tests/voice_fixture.h"
#include "testing/online/udp_endpoint.h"

#include <cmath>
#include <cstdlib>

namespace mv2::mp::testing {
namespace {

using online::LoopbackPlayback;
using online::ToneCapture;

constexpr int kFrame = 320;  // 20 ms at 16000 Hz

// Sound devices of the test: a tone generator for each microphone and OpenAL's
// loopback output for each speaker, in the order the voice clients open them.
struct TestSound {
    // The state is static because the openers are handed over as plain function addresses and
    // carry no object. The pointers own nothing: the stream itself is given to the caller of the
    // opener, and an entry must not be used once that stream is gone.
    static std::vector<ToneCapture*>& mics() {
        static std::vector<ToneCapture*> list;
        return list;
    }
    static std::vector<LoopbackPlayback*>& speakers() {
        static std::vector<LoopbackPlayback*> list;
        return list;
    }
    static bool& noOutput() {
        static bool none = false;
        return none;
    }
    static std::unique_ptr<online::VoicePlaybackStream> openPlayback(const std::string&, int rate, int samples,
                                                                     int frames) {
        if (noOutput()) return nullptr;
        auto p = std::make_unique<LoopbackPlayback>();
        if (!p->open(rate, samples, frames)) return nullptr;
        // Listed only after a successful open, so a failed one does not shift the indexes of later
        // speakers.
        speakers().push_back(p.get());
        return p;
    }
    static std::unique_ptr<online::VoiceCaptureStream> openCapture(const std::string&, int, int) {
        auto c = std::make_unique<ToneCapture>();
        mics().push_back(c.get());
        return c;
    }
};

int16_t Tone(long n) {
    // A 440 Hz sine at half of full scale: sample 0 is 0 and the peak is about 16384, well above
    // the 4000 that the test counts as loud. One period is 16000 / 440, about 36.4 samples.
    return static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2 * M_PI * 440 * n / 16000.0)));
}

class LanVoiceTest : public RaceTest {
protected:
    void SetUp() override {
        TestSound::mics().clear();
        TestSound::speakers().clear();
        TestSound::noOutput() = false;
        // Static, because only the address is handed over and it stays set until TearDown takes it
        // back.
        static const online::VoiceStreamOpeners openers{&TestSound::openPlayback, &TestSound::openCapture};
        online::VoiceSetStreamOpeners(&openers);
        online::OnlineSetClock(&clock);
    }
    void TearDown() override {
        // The stations go first, while the openers and the clock they run with are still set. The
        // clock belongs to the fixture, so its address must not stay behind when the test ends.
        stations.clear();
        online::VoiceSetStreamOpeners(nullptr);
        online::OnlineSetClock(nullptr);
    }
    Station& VoiceHost() {
        Station& h = NewStation("host");
        h.engine.global.GSHostPort = 0;
        h.engine.global.GSVoice = 1;
        EXPECT_TRUE(h.manager->Start(true, false, nullptr, 0, 0, false));
        return h;
    }
    Station& VoiceClient(Station& host, const std::string& name) {
        Station& c = NewStation(name);
        c.engine.global.GSHostIP = kLoopback;
        c.engine.global.GSHostPort = HostPort(host);
        c.engine.global.GSVoice = 1;
        EXPECT_TRUE(c.manager->Start(false, true, "", 0, 0, false));
        return c;
    }
    static int32_t OwnVoiceStatus(Station& s) {
        int slot = s.manager->MySlot();
        // Without a slot there is no record to index. The tests wait for other values than -100,
        // so their polling just goes on.
        return IsSlot(slot) ? s.manager->Records()[slot].statusWord : -100;
    }
    // Runs the passes and 20 ms of sound per turn (the mic makes it, the speaker
    // plays it) until the condition holds.
    bool TalkUntil(ToneCapture* mic, LoopbackPlayback* speaker, const std::function<bool()>& done,
                   std::function<int16_t(long)> voice, int turns = 250) {
        for (int turn = 0; turn < turns; ++turn) {
            {
                // Covers the change of generator and the sound made and played. The lock ends with
                // this block, before the pump, so that the voice code can take it there.
                std::lock_guard lock(MV2LANVoice::LibraryMutex());
                mic->generator = voice;
                mic->produce(kFrame);
                speaker->render(kFrame);
            }
            clock.advanceMs(20);
            PumpFor(20);
            // Asked once per turn, so a condition may gather flags from turn to turn. The default
            // of 250 turns is 5 s of sound.
            if (done()) return true;
        }
        return false;
    }
};

// The frequency of the loudest run of the sound, from its zero crossings.
double FrequencyOf(const std::vector<int16_t>& heard, size_t from, size_t count) {
    // Two crossings make one period: 1600 samples are 0.1 s, a 440 Hz tone crosses zero about 88
    // times in them, and 88 / 2 / 0.1 is 440. The divisor uses count even if the sound ends
    // sooner, so the caller has to check the length first.
    int crossings = 0;
    for (size_t i = from + 1; i < from + count && i < heard.size(); ++i)
        if ((heard[i - 1] < 0) != (heard[i] < 0)) ++crossings;
    return crossings / 2.0 / (static_cast<double>(count) / 16000.0);
}

TEST_F(LanVoiceTest, AToneCrossesTheHostsVoiceServerFromOneRiderToAnother) {
    Station& host = VoiceHost();
    EXPECT_EQ(+host.manager->Session().voice, 1);
    EXPECT_STREQ(host.manager->Session().name, "Loopback race (voice)");
    EXPECT_STREQ(host.manager->HostInfo().name, "Loopback race") << "the LAN ping answer keeps the plain name";

    Station& anna = VoiceClient(host, "Anna");
    // Waiting here before Ben starts fixes the order of opening: Anna gets microphone and speaker
    // 0, Ben gets 1.
    ASSERT_TRUE(PumpUntil([&] { return OwnVoiceStatus(anna) == 1; })) << OwnVoiceStatus(anna);
    Station& ben = VoiceClient(host, "Ben");
    ASSERT_TRUE(PumpUntil([&] { return OwnVoiceStatus(ben) == 1; })) << OwnVoiceStatus(ben);
    ASSERT_EQ(TestSound::mics().size(), 2u);
    ASSERT_EQ(TestSound::speakers().size(), 2u);
    ToneCapture* annasMic = TestSound::mics()[0];
    LoopbackPlayback* bensSpeaker = TestSound::speakers()[1];

    // The host ties each voice id to its slot and tells everyone.
    const int slotA = anna.manager->MySlot(), slotB = ben.manager->MySlot();
    ASSERT_TRUE(PumpUntil([&] {
        int idA = host.manager->VoiceIdOf(slotA);
        return idA != 0 && host.manager->VoiceIdOf(slotB) != 0 && ben.manager->FindSlotByVoiceId(idA) == slotA;
    }));
    EXPECT_NE(host.manager->VoiceIdOf(slotA), host.manager->VoiceIdOf(slotB));
    EXPECT_EQ(host.manager->LanVoice()->PlayerName(static_cast<uint32_t>(host.manager->VoiceIdOf(slotA))),
              MV2LANVoice::ClientNameFor(slotA));

    // Anna talks: Ben hears the tone and sees her talking; she sees herself recording.
    bool annaRecorded = false, benSawHer = false;
    auto loudSamples = [&] {
        int n = 0;
        for (int16_t s : bensSpeaker->heard) n += std::abs(s) > 4000;
        return n;
    };
    ASSERT_TRUE(TalkUntil(
        annasMic, bensSpeaker,
        [&] {
            // The flags latch what was seen, as the talking marks need not be up in the turn that
            // brings the last loud sample.
            annaRecorded |= anna.manager->Records()[slotA].talking == 1;
            benSawHer |= ben.manager->Records()[slotA].talking == 1;
            return loudSamples() >= 8 * kFrame && annaRecorded && benSawHer;
        },
        Tone));
    const auto& heard = bensSpeaker->heard;
    // The search needs no end check because at least 8 * 320 = 2560 loud samples were counted.
    // They lie at or after first, so the 1920 samples of the next check fit as well.
    size_t first = 0;
    while (std::abs(heard[first]) <= 4000) ++first;
    ASSERT_LE(first + 6 * kFrame, heard.size());
    // Skips one frame so that the onset is left out. One crossing more or less in 1600 samples
    // shifts the result by 5 Hz, so the tolerance allows five.
    EXPECT_NEAR(FrequencyOf(heard, first + kFrame, 5 * kFrame), 440.0, 25.0);
    EXPECT_EQ(TestSound::speakers()[0]->heard.end() - std::find_if(TestSound::speakers()[0]->heard.begin(),
                                                                   TestSound::speakers()[0]->heard.end(),
                                                                   [](int16_t s) { return std::abs(s) > 4000; }),
              0)
        << "a talker never hears itself";

    // Silence: both see that she stopped.
    EXPECT_TRUE(TalkUntil(
        annasMic, bensSpeaker,
        [&] { return anna.manager->Records()[slotA].talking == 0 && ben.manager->Records()[slotA].talking == 0; },
        [](long) { return int16_t(0); }));
}

TEST_F(LanVoiceTest, AVoiceClientWithoutSoundOutputShowsFailedAndBeeps) {
    Station& host = VoiceHost();
    // Set before Anna starts, so that her voice client gets no playback stream; she still has to
    // join the race.
    TestSound::noOutput() = true;
    Station& anna = VoiceClient(host, "Anna");
    ASSERT_TRUE(PumpUntil([&] { return Joined(anna); }));
    PumpFor(50);
    EXPECT_EQ(OwnVoiceStatus(anna), MV2MPManager::kVoiceStatusFailed);
    EXPECT_EQ(anna.engine.beeps, 1);
}

TEST_F(LanVoiceTest, AHostThatCannotOpenItsVoicePortRacesWithoutVoice) {
    mv2::testing::UdpEndpoint taken{kLoopback, 0};
    Station& h = NewStation("host");
    // The voice port is the game port plus 2: with the endpoint at 40002, the game gets 40000 and
    // finds 40002 already held.
    h.engine.global.GSHostPort = taken.address().port - 2;  // the voice port is busy
    h.engine.global.GSVoice = 1;
    if (!h.manager->Start(true, false, nullptr, 0, 0, false)) GTEST_SKIP() << "the game port itself is taken";
    EXPECT_EQ(+h.manager->Session().voice, 0);
    EXPECT_STREQ(h.manager->Session().name, "Loopback race");
    EXPECT_EQ(h.engine.beeps, 1);
}

// The voice layer alone, with a listener that keeps what it is told.
struct RecordingListener final : LanVoiceListener {
    std::vector<std::pair<int, int32_t>> messages;
    std::vector<std::pair<uint32_t, LanVoicePlayerData>> infos;
    int joinFailures = 0;
    void OnVoiceMessage(int id, uint32_t, int32_t result) override { messages.push_back({id, result}); }
    void OnVoiceClientInfo(uint32_t player, const LanVoicePlayerData& d) override { infos.push_back({player, d}); }
    void OnVoiceJoinFailed() override { ++joinFailures; }
};

TEST_F(LanVoiceTest, TheServerTiesOnlyParticipantsWithARaceSlotAndAJoinWithoutServerFails) {
    // Declared before the voice objects that report to them, so they are destroyed after them.
    RecordingListener hostSide, seven, watcher, lost;
    MV2LANVoice server(hostSide, kLoopback);
    ASSERT_EQ(server.HostSession(MV2LANVoice::kForwardingSession, 0), kLanVoiceOk);
    const int port = server.HostPort();
    LanVoiceClientConfig config;
    config.flags = kVoiceAutoActivation;

    MV2LANVoice slot7(seven, kLoopback), spectator(watcher, kLoopback);
    LanVoicePlayerData data7{7, 0, 0}, dataNone{-1, 0, 0};
    EXPECT_EQ(slot7.Init(false, true, 3, config, &data7, kLoopback, port), kLanVoicePending);
    EXPECT_EQ(spectator.Init(false, true, 3, config, &dataNone, kLoopback, port), kLanVoicePending);
    // Init only answers that the join is pending. The outcome is waited for with DeliverMessages
    // called on the server and both clients in each turn.
    ASSERT_TRUE(PumpUntil([&] {
        for (auto* v : {&server, &slot7, &spectator}) v->DeliverMessages();
        return seven.messages.size() == 1 && watcher.messages.size() == 1 && !hostSide.infos.empty();
    }));
    // Gives an unwanted second entry time to arrive before the count is checked.
    PumpFor(50);
    server.DeliverMessages();
    EXPECT_EQ(seven.messages[0], std::make_pair(static_cast<int>(kConnectResult), kLanVoiceOk));
    ASSERT_EQ(hostSide.infos.size(), 1u) << "a participant without a slot is not tied to one";
    EXPECT_EQ(hostSide.infos[0].second.slot, 7);
    EXPECT_EQ(hostSide.infos[0].second.soundDevice, 1) << "it has a microphone";
    EXPECT_EQ(server.PlayerName(hostSide.infos[0].first), "MV2VoiceClient07");

    // Nobody answers on this port: the join ends as a failure, never as a connection.
    mv2::testing::UdpEndpoint silent{kLoopback, 0};
    MV2LANVoice nowhere(lost, kLoopback);
    // At 50 ms a turn, the 300 ms run out after about six turns. The silent endpoint holds its
    // port, so no other program answers there.
    nowhere.SetJoinTimeoutMs(300);
    EXPECT_EQ(nowhere.Init(false, true, 3, config, &data7, kLoopback, silent.address().port), kLanVoicePending);
    ASSERT_TRUE(PumpUntil([&] {
        clock.advanceMs(50);
        nowhere.DeliverMessages();
        return lost.joinFailures == 1;
    }));
    EXPECT_TRUE(lost.messages.empty());
}

}  // namespace
}  // namespace mv2::mp::testing
