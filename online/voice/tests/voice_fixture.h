#pragma once

#include "online/core/online_clock.h"
#include "online/voice/voice.h"
#include "online/voice/voice_streams.h"
#include "platform/audio/stream_output.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv2::online {

// A microphone for tests: it hands out the samples a generator makes when the
// test says that time has passed.
class ToneCapture final : public VoiceCaptureStream {
public:
    std::function<int16_t(long)> generator = [](long) { return int16_t(0); };
    void produce(int samples) {
        for (int i = 0; i < samples; ++i) waiting_.push_back(generator(produced_++));
    }
    bool start() override { return true; }
    uint32_t available() override { return static_cast<uint32_t>(waiting_.size()); }
    uint32_t read(int16_t* out, uint32_t count) override {
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(waiting_.size()));
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = waiting_.front();
            waiting_.pop_front();
        }
        return n;
    }

private:
    std::deque<int16_t> waiting_;
    long produced_ = 0;
};

// Playback through OpenAL's own mixer on a loopback device: the test asks for its
// output as time passes and keeps what it heard.
class LoopbackPlayback final : public VoicePlaybackStream {
public:
    bool open(int rate, int frameSamples, int frames) {
        std::string error;
        return output.openLoopback(rate, frameSamples, frames, error) == audio::Ok;
    }
    bool start() override { return output.start() == audio::Ok; }
    void stop() override { output.stop(); }
    bool isPlaying() const override { return output.isPlaying(); }
    int takePlayed() override { return output.takePlayed(); }
    bool refill(const int16_t* samples, int frames) override { return output.refill(samples, frames); }
    void setVolume(int32_t hundredths) override {
        volume = hundredths;
        output.setVolume(hundredths);
    }
    void render(int samples) {
        std::vector<int16_t> out(static_cast<size_t>(samples));
        output.render(out.data(), samples);
        heard.insert(heard.end(), out.begin(), out.end());
    }

    audio::StreamOutput output;
    std::vector<int16_t> heard;
    int32_t volume = 0;
};

// The frequency of a tone in the samples, in Hz, from the median time between its
// rising crossings (with a margin, so that faint noise counts for nothing and a
// lost frame's gap is one long period among many). Samples at 16000 Hz.
inline double frequencyOf(const std::vector<int16_t>& s, size_t from, size_t to) {
    std::vector<size_t> periods;
    bool low = false;
    size_t last = 0;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < -1000) low = true;
        if (low && s[i] > 1000) {
            if (last) periods.push_back(i - last);
            last = i;
            low = false;
        }
    }
    if (periods.empty()) return 0;
    std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2), periods.end());
    return 16000.0 / static_cast<double>(periods[periods.size() / 2]);
}

// Voice at 16000 Hz on test streams: devices made here get a ToneCapture or a
// LoopbackPlayback, reachable through captures() and playbacks().
class VoiceTest : public ::testing::Test {
protected:
    static std::vector<ToneCapture*>& captures() {
        static std::vector<ToneCapture*> list;
        return list;
    }
    static std::vector<LoopbackPlayback*>& playbacks() {
        static std::vector<LoopbackPlayback*> list;
        return list;
    }
    static std::unique_ptr<VoicePlaybackStream> openPlayback(const std::string&, int rate, int frameSamples,
                                                             int frames) {
        auto p = std::make_unique<LoopbackPlayback>();
        if (!p->open(rate, frameSamples, frames)) return nullptr;
        playbacks().push_back(p.get());
        return p;
    }
    static std::unique_ptr<VoiceCaptureStream> openCapture(const std::string&, int, int) {
        auto c = std::make_unique<ToneCapture>();
        captures().push_back(c.get());
        return c;
    }

    void SetUp() override {
        captures().clear();
        playbacks().clear();
        OnlineSetClock(&clock);
        static const VoiceStreamOpeners openers{&openPlayback, &openCapture};
        VoiceSetStreamOpeners(&openers);
        ASSERT_EQ(VoiceStartup(nullptr), 1);
        VoiceSetSampleRate(16000);
    }
    void TearDown() override {
        VoiceCleanup();
        VoiceSetStreamOpeners(nullptr);
        OnlineSetClock(nullptr);
    }

    static int16_t tone(long n, double hz, double amplitude) {
        return static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * n / 16000.0)));
    }

    testing::FakeClock clock{1000};
};

}  // namespace mv2::online
