#pragma once

#include "platform/audio/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mv2::audio {

// A mono 16-bit stream of fixed-size frames on an output device of its own, for
// voice: a ring of frame buffers that the device plays in turn. The owner asks
// which frames have played and refills them with the next ones, so the stream is
// the looping buffer of a mixer. Its device and context are its own; each call
// makes its context current and puts the caller's back, so it lives beside the
// engine's sound device.
class StreamOutput {
public:
    StreamOutput() = default;
    ~StreamOutput();
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    // The named output device (the default one for an empty name) at the rate,
    // with `frames` buffers of `frameSamples` samples.
    Result open(const std::string& name, int sampleRate, int frameSamples, int frames, std::string& error);
    // A device that plays nothing until render() asks for its output: for mixing
    // ahead of time and for tests.
    Result openLoopback(int sampleRate, int frameSamples, int frames, std::string& error);
    void close();
    bool isOpen() const { return context_ != nullptr; }

    // Fills every buffer with silence and plays them from the first.
    Result start();
    void stop();
    // Between start() and stop(); a stream that ran dry for want of a refill still
    // counts as playing and goes on with the refill.
    bool isPlaying() const;
    // The frames played since the last call (at most the ring's size); they wait
    // for refill(). -1 on failure.
    int takePlayed();
    // Queues the next frames (frameSamples each) into played buffers, in order, and
    // plays on when the stream had run dry. Frames beyond the played buffers are
    // refused (false).
    bool refill(const int16_t* samples, int frames);
    // Volume in hundredths of a decibel (0 full, -10000 silent).
    void setVolume(int32_t hundredthsOfDecibel);
    float gain() const;

    // Loopback devices only: mixes the next samples of the output into `out`.
    void render(int16_t* out, int samples);

private:
    Result openOn(void* device, int sampleRate, int frameSamples, int frames, std::string& error);

    void* device_ = nullptr;  // OpenAL's device and context, opaque here
    void* context_ = nullptr;
    unsigned source_ = 0;
    std::vector<unsigned> buffers_;
    std::vector<unsigned> played_;  // taken back from the source, waiting for a refill
    int sampleRate_ = 0;
    int frameSamples_ = 0;
    int32_t volume_ = 0;
    bool loopback_ = false;
    bool started_ = false;
};

}  // namespace mv2::audio
