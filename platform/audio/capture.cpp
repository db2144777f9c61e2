/*
 * Records 16-bit mono samples through OpenAL's capture interface. After open() and start() the
 * device fills its own buffer, and the caller polls with available() and read() to empty it. The
 * single device handle tells the state: while it is null, start() and stop() return Uninitialized
 * and reads yield nothing.
 */
#include "platform/audio/capture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>

namespace mv2::audio {

namespace {
ALCdevice* alc(void* device) { return static_cast<ALCdevice*>(device); }
}  // namespace

Capture::~Capture() { close(); }

std::vector<std::string> Capture::CaptureDevices() {
    std::vector<std::string> list;
    // The names lie one after another, each with its terminator, and an empty one ends the list.
    for (const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); names && *names;
         names += std::strlen(names) + 1)
        list.emplace_back(names);
    return list;
}

std::string Capture::DefaultCaptureDevice() {
    const char* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    return name ? name : "";
}

Result Capture::open(const std::string& name, uint32_t sampleRate, uint32_t bufferSamples, std::string& error) {
    if (device_) {
        error = "the capture device is open already";
        return AlreadyInitialized;
    }
    if (sampleRate == 0 || bufferSamples == 0) {
        error = "a capture needs a sample rate and a buffer";
        return InvalidParam;
    }
    device_ = alcCaptureOpenDevice(name.empty() ? nullptr : name.c_str(), sampleRate, AL_FORMAT_MONO16,
                                   static_cast<ALCsizei>(bufferSamples));
    if (!device_) {
        error = "no capture device " + (name.empty() ? std::string("(default)") : name);
        return NoDriver;
    }
    return Ok;
}

void Capture::close() {
    if (device_) alcCaptureCloseDevice(alc(device_));
    // Nulling the handle makes a second close() harmless and lets open() be used again.
    device_ = nullptr;
}

Result Capture::start() {
    if (!device_) return Uninitialized;
    alcCaptureStart(alc(device_));
    return Ok;
}

Result Capture::stop() {
    if (!device_) return Uninitialized;
    alcCaptureStop(alc(device_));
    return Ok;
}

uint32_t Capture::available() const {
    if (!device_) return 0;
    ALCint samples = 0;
    alcGetIntegerv(alc(device_), ALC_CAPTURE_SAMPLES, 1, &samples);
    return samples > 0 ? static_cast<uint32_t>(samples) : 0;
}

uint32_t Capture::read(std::vector<int16_t>& samples) {
    uint32_t count = available();
    // Takes the smaller of what waits and what fits: with 4096 waiting and room for 256, 256 are
    // read and the rest stay for the next call. The vector is not resized, so only the first
    // `count` entries are new.
    if (count > samples.size()) count = static_cast<uint32_t>(samples.size());
    if (count > 0) alcCaptureSamples(alc(device_), samples.data(), static_cast<ALCsizei>(count));
    return count;
}

}  // namespace mv2::audio
