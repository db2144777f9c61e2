// The race host of the end-to-end test, built as a library of its own so that its
// online client is not the test's (see race_host_station.h).
#include "mainapp/src/online/tests/race_host_station.h"

#include "engine/mp/mp_manager.h"
#include "engine/mp/tests/fake_mp_engine.h"
#include "mainapp/src/online/program_online.h"
#include "online/core/online_clock.h"
#include "online/voice/tests/voice_fixture.h"
#include "online/voice/voice.h"
#include "online/voice/voice_messages.h"
#include "online/voice/voice_streams.h"
#include "platform/base/export.h"

#include <cmath>

namespace mv2::mainapp::test {
namespace {

constexpr int kFrame = 320;  // 20 ms at 16000 Hz

// Borrowed pointers to streams owned by the voice code that opened them. Each is null until its
// stream is opened, so Pump checks both.
online::ToneCapture* gMicrophone = nullptr;
online::LoopbackPlayback* gSpeaker = nullptr;

std::unique_ptr<online::VoicePlaybackStream> openSpeaker(const std::string&, int rate, int samples, int frames) {
    auto p = std::make_unique<online::LoopbackPlayback>();
    if (!p->open(rate, samples, frames)) return nullptr;
    // Set only after the stream has opened, so a failed open leaves the earlier value.
    gSpeaker = p.get();
    return p;
}

std::unique_ptr<online::VoiceCaptureStream> openMicrophone(const std::string&, int, int) {
    auto c = std::make_unique<online::ToneCapture>();
    // A 440 Hz sine at half of full scale, for a sample rate of 16000.
    c->generator = [](long n) {
        return static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2 * M_PI * 440 * n / 16000.0)));
    };
    gMicrophone = c.get();
    return c;
}

class Station final : public RaceHostStation {
public:
    // The session goes first because its engine's voiceRoad points at the two devices, which must
    // then be freed before VoiceCleanup. The null checks cover a Start that failed to get a
    // device. The clock, endpoints and resolver are settings of the whole library, so they are put
    // back last.
    ~Station() override {
        manager_.reset();
        if (capture_) online::VoiceFreeDevice(capture_);
        if (playback_) online::VoiceFreeDevice(playback_);
        online::VoiceCleanup();
        online::VoiceSetStreamOpeners(nullptr);
        online::OnlineSetClock(nullptr);
        online::OnlineResetEndpoints();
        online::SetHostResolver(nullptr);
    }

    // Clock, endpoints and resolver are set before voice or the session starts, so both begin with
    // the test's values. Pump, Slot and Reporting use manager_, which is null if a device could
    // not be made, so they may be called only after this has returned true.
    bool Start(const Setup& setup) override {
        online::OnlineSetClock(setup.clock);
        online::OnlineSetEndpoints(setup.endpoints);
        online::SetHostResolver(setup.resolver);
        static const online::VoiceStreamOpeners openers{&openSpeaker, &openMicrophone};
        online::VoiceSetStreamOpeners(&openers);
        online::VoiceStartup(nullptr);
        // The same rate that kFrame and the tone generator assume.
        online::VoiceSetSampleRate(16000);
        online::VoiceSetCodec(3);
        capture_ = online::VoiceNewDevice(online::GVIDefaultDevice, online::GVICaptureDevice);
        playback_ = online::VoiceNewDevice(online::GVIDefaultDevice, online::GVIPlaybackDevice);
        if (!capture_ || !playback_) return false;
        online::VoiceStartDevice(capture_, online::GVICaptureDevice);
        online::VoiceStartDevice(playback_, online::GVIPlaybackDevice);

        mp::MPGlobalSettings& g = engine_.global;
        // No fixed port is asked for. Port() reads this field back after the start, and the test
        // lists and joins the host by that number.
        g.GSHostPort = 0;
        g.GSGameSpyLaunched = true;
        g.GSVoice = 1;
        g.GSPlayerName = "Hanna";
        g.GSGameName = "Lakeside race";
        g.GSMaxPlayers = 8;
        g.GSEquipID = 7;
        engine_.game.sport = 2;
        engine_.characters[0] = {"Hanna", 1, 2};
        // No voice socket or connection at first, only the two devices, and the connection is not
        // marked as coming from NAT negotiation.
        engine_.voiceRoad = {nullptr, nullptr, capture_, playback_, false};
        mp::MPEndpoints endpoints;
        endpoints.bindAddress = "127.0.0.1";
        endpoints.anyClientPort = true;
        endpoints.broadcastAddress = "127.0.0.1";
        manager_ = std::make_unique<mp::MV2MPManager>(engine_, *setup.clock, endpoints);
        manager_->SetProgramOnline(&program_);
        return manager_->Start(true, true, nullptr, 0, 0, false);
    }

    void Pump() override {
        if (gMicrophone) gMicrophone->produce(kFrame);
        manager_->ProcessPackets();
        // What the race brings is played as the host's menus would.
        for (; played_ < engine_.voicePackets.size(); ++played_) {
            // played_ marks how far the engine's growing list has been read. A message that does
            // not parse as a voice frame is passed over and not tried again. The slot becomes the
            // voice source, which is what Hears asks about.
            const auto& [slot, message] = engine_.voicePackets[played_];
            if (const auto frame = online::ParseVoiceFrame(message.data(), message.size()))
                online::VoicePlayPacket(playback_, frame->data, static_cast<int>(frame->length), slot,
                                        frame->frameStamp, 0);
        }
        // Runs after the new packets are queued and before the speaker takes its 20 ms of sound.
        online::VoiceUpdate();
        if (gSpeaker) gSpeaker->render(kFrame);
    }

    int Port() const override { return engine_.global.GSHostPort; }
    int Slot() const override { return manager_->MySlot(); }
    bool Reporting() const override { return manager_->OnlineReportingActive(); }
    bool Hears(int slot) override { return online::VoiceIsSourceTalking(playback_, slot) != 0; }
    std::vector<std::string> Log() const override { return engine_.log; }

private:
    mp::testing::FakeMPEngine engine_;
    ProgramOnline program_;
    std::unique_ptr<mp::MV2MPManager> manager_;
    online::GVIDevice* capture_ = nullptr;
    online::GVIDevice* playback_ = nullptr;
    size_t played_ = 0;
};

}  // namespace
}  // namespace mv2::mainapp::test

// C linkage keeps the exported name plain. The caller owns the station and deletes it through the
// base class's virtual destructor.
extern "C" MV2_EXPORT mv2::mainapp::test::RaceHostStation* MakeRaceHostStation() {
    return new mv2::mainapp::test::Station();
}
