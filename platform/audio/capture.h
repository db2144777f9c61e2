#pragma once

#include "platform/audio/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mv2::audio {

// Recording from a capture device (a microphone) as 16-bit mono samples, for voice.
class Capture {
public:
    Capture() = default;
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    static std::vector<std::string> CaptureDevices();
    // The name of the system's default capture device ("" when there is none).
    static std::string DefaultCaptureDevice();

    // The named device, or the default one for an empty name; `bufferSamples` is how
    // much the device holds between two reads.
    Result open(const std::string& name, uint32_t sampleRate, uint32_t bufferSamples, std::string& error);
    void close();
    bool isOpen() const { return device_ != nullptr; }

    Result start();
    Result stop();
    // Samples waiting to be read.
    uint32_t available() const;
    // Reads up to `samples.size()` waiting samples; the count read.
    uint32_t read(std::vector<int16_t>& samples);

private:
    void* device_ = nullptr;  // OpenAL's capture device
};

}  // namespace mv2::audio
