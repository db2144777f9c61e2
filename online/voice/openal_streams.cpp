/*
 * Connects the voice code's stream interfaces to the platform's audio output and capture, and
 * holds the table of functions through which streams are opened. The openers build a stream, open
 * its device and hand it over only if that worked, so a caller gets either an opened stream or
 * null. Tests can replace the table through VoiceSetStreamOpeners.
 */
#include "online/voice/voice_streams.h"

#include "platform/audio/capture.h"
#include "platform/audio/stream_output.h"

#include <vector>

namespace mv2::online {

namespace {

class OpenAlPlayback final : public VoicePlaybackStream {
public:
    bool open(const std::string& name, int rate, int frameSamples, int frames) {
        std::string error;
        // The error text is dropped here; the caller learns just that opening failed.
        return output_.open(name, rate, frameSamples, frames, error) == audio::Ok;
    }
    bool start() override { return output_.start() == audio::Ok; }
    void stop() override { output_.stop(); }
    bool isPlaying() const override { return output_.isPlaying(); }
    int takePlayed() override { return output_.takePlayed(); }
    bool refill(const int16_t* samples, int frames) override { return output_.refill(samples, frames); }
    void setVolume(int32_t hundredths) override { output_.setVolume(hundredths); }

private:
    audio::StreamOutput output_;
};

class OpenAlCapture final : public VoiceCaptureStream {
public:
    bool open(const std::string& name, int rate, int bufferSamples) {
        std::string error;
        return capture_.open(name, static_cast<uint32_t>(rate), static_cast<uint32_t>(bufferSamples), error) ==
               audio::Ok;
    }
    bool start() override { return capture_.start() == audio::Ok; }
    uint32_t available() override { return capture_.available(); }
    uint32_t read(int16_t* samples, uint32_t count) override {
        // The capture fills a whole vector, so its size sets how many samples are asked for.
        // Keeping the vector as a member lets later reads reuse its memory. Only the samples
        // obtained are copied: if 320 are asked for and 200 come, the last 120 places of the
        // caller's array stay untouched.
        buffer_.resize(count);
        const uint32_t got = capture_.read(buffer_);
        std::copy(buffer_.begin(), buffer_.begin() + got, samples);
        return got;
    }

private:
    audio::Capture capture_;
    std::vector<int16_t> buffer_;
};

std::unique_ptr<VoicePlaybackStream> openPlayback(const std::string& name, int rate, int frameSamples, int frames) {
    auto stream = std::make_unique<OpenAlPlayback>();
    if (!stream->open(name, rate, frameSamples, frames)) return nullptr;
    return stream;
}

std::unique_ptr<VoiceCaptureStream> openCapture(const std::string& name, int rate, int bufferSamples) {
    auto stream = std::make_unique<OpenAlCapture>();
    if (!stream->open(name, rate, bufferSamples)) return nullptr;
    return stream;
}

const VoiceStreamOpeners openAl{&openPlayback, &openCapture};
const VoiceStreamOpeners* current = &openAl;

}  // namespace

// Keeps the pointer, not a copy, so the table must stay alive until it is replaced. Null brings
// back the OpenAL openers. Streams already open are not affected.
void VoiceSetStreamOpeners(const VoiceStreamOpeners* openers) { current = openers ? openers : &openAl; }

const VoiceStreamOpeners& VoiceCurrentStreamOpeners() { return *current; }

}  // namespace mv2::online
