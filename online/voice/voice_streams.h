#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mv2::online {

// Where voice meets the sound system: a looping output of frames and a stream of
// captured samples. The product opens them on OpenAL devices by name; a test can
// open its own (a generated tone stands in for a microphone, which these machines
// lack).

class VoicePlaybackStream {
public:
    virtual ~VoicePlaybackStream() = default;
    // Silence in every frame, played from the first.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Frames played since the last call, waiting to be refilled; -1 on failure.
    virtual int takePlayed() = 0;
    // The next frames into the played ones, in order.
    virtual bool refill(const int16_t* samples, int frames) = 0;
    virtual void setVolume(int32_t hundredthsOfDecibel) = 0;
};

class VoiceCaptureStream {
public:
    virtual ~VoiceCaptureStream() = default;
    virtual bool start() = 0;
    virtual uint32_t available() = 0;  // samples waiting
    virtual uint32_t read(int16_t* samples, uint32_t count) = 0;
};

struct VoiceStreamOpeners {
    std::unique_ptr<VoicePlaybackStream> (*playback)(const std::string& deviceName, int sampleRate, int frameSamples,
                                                     int frames);
    std::unique_ptr<VoiceCaptureStream> (*capture)(const std::string& deviceName, int sampleRate, int bufferSamples);
};

// Replaces the openers of new devices; null restores the OpenAL ones.
void VoiceSetStreamOpeners(const VoiceStreamOpeners* openers);
const VoiceStreamOpeners& VoiceCurrentStreamOpeners();

}  // namespace mv2::online
