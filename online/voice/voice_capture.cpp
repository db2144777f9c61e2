/*
 * Turns microphone samples into stamped, encoded voice packets, reached through the capture table
 * of operations. openCapture sizes and starts the stream; capturePacket then takes whole frames
 * from it, judges by their peak whether someone is talking, and encodes them with the process-wide
 * codec. The frame clock moves on by the frames taken even when they are silent or capturing is
 * off, so stamps keep the true spacing between talk spurts.
 */
#include "online/voice/voice_codec.h"
#include "online/voice/voice_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace mv2::online::voice {

namespace {

constexpr uint16_t talkHoldFrames = 20;    // silent frames still sent after a loud one
// The clock starts at 0, and 0 - 65515 wraps to 21, just past the hold of 20, so nothing counts as
// talk before the first loud packet.
constexpr uint16_t silentAtStart = 65515;  // a new device starts silent
constexpr int captureBufferMs = 1000;

CaptureData& data(GVIDevice* d) { return d->capture; }

// Counts whole frames only; a partial one stays in the stream. Zero when no codec is selected or
// the device was made for another frame size.
int waitingFrames(GVIDevice* d) {
    const CodecInfo& c = codec();
    return c.samplesPerFrame > 0 && c.samplesPerFrame == data(d).frameSamples
               ? static_cast<int>(data(d).stream->available()) / c.samplesPerFrame
               : 0;
}

void freeCapture(GVIDevice* d) { data(d).stream.reset(); }

// Only raises the flag: the stream itself has been running since openCapture.
int startCapture(GVIDevice* d, int type) {
    if (!(type & GVICaptureDevice)) return 0;
    data(d).capturing = true;
    return 1;
}

void stopCapture(GVIDevice* d, int type) {
    if (!(type & GVICaptureDevice)) return;
    data(d).capturing = false;
    resetEncoder();
}

int isCapturing(GVIDevice* d, int type) { return (type & GVICaptureDevice) && data(d).capturing ? 1 : 0; }

void setGain(GVIDevice* d, int type, double volume) {
    if (type & GVICaptureDevice) data(d).gain = std::clamp(volume, 0.0, 1.0);
}

double gain(GVIDevice* d, int type) { return (type & GVICaptureDevice) ? data(d).gain : 0.0; }

void setThreshold(GVIDevice* d, double threshold) { data(d).threshold = std::clamp(threshold, 0.0, 1.0); }
double threshold(GVIDevice* d) { return data(d).threshold; }

// Whether the frames hold speech, by their peak against the threshold.
bool loud(const CaptureData& c, const std::vector<int16_t>& samples, double* volume) {
    int peak = 0;
    // Taken as an int, -32768 has the magnitude 32768, so the reported volume can reach exactly
    // 1.0.
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    if (volume) {
        *volume = peak / 32768.0;
        return *volume >= c.threshold;
    }
    // A zero threshold lets even pure silence through, which the strict comparison alone would
    // refuse.
    return c.threshold == 0.0 || peak > c.threshold * 32767.0;
}

int capturePacket(GVIDevice* d, uint8_t* packet, int* length, uint16_t* frameStamp, double* volume) {
    CaptureData& c = data(d);
    const CodecInfo& info = codec();
    const int capacity = *length;
    *length = 0;
    if (volume) *volume = 0;
    if (info.samplesPerFrame != c.frameSamples) return 0;  // made for another codec's frames
    int frames = waitingFrames(d);
    // On entry the length is the packet's capacity in bytes: 100 bytes at 38 a frame take 2
    // frames, and the rest wait in the stream.
    if (info.encodedFrameBytes > 0) frames = std::min(frames, capacity / info.encodedFrameBytes);
    if (frames <= 0) return 0;
    std::vector<int16_t> samples(static_cast<size_t>(frames) * info.samplesPerFrame);
    const uint32_t got = c.stream->read(samples.data(), static_cast<uint32_t>(samples.size()));
    if (got < samples.size()) return 0;  // the device failed: nothing is delivered

    // Frames are read and dropped while capturing is off, so a later start does not send old
    // audio.
    if (!c.capturing) {
        c.frameClock = static_cast<uint16_t>(c.frameClock + frames);
        *length = frames * info.encodedFrameBytes;
        return 0;
    }
    if (loud(c, samples, volume)) c.lastLoudFrame = c.frameClock;
    // The mark is the clock of the loud packet's first frame: after one at 100, silent packets
    // stamped up to 119 are still sent, and one at 120 is not.
    const bool talking = static_cast<uint16_t>(c.frameClock - c.lastLoudFrame) < talkHoldFrames;
    if (talking) {
        *frameStamp = c.frameClock;
        // The gain comes after the loudness test, so turning it down never makes a talker count as
        // silent.
        if (c.gain < 1.0) {
            for (int16_t& s : samples) s = static_cast<int16_t>(std::lround(s * c.gain));
        }
        for (int f = 0; f < frames; ++f) {
            encodeFrame(samples.data() + static_cast<size_t>(f) * info.samplesPerFrame,
                        packet + static_cast<size_t>(f) * info.encodedFrameBytes);
        }
    }
    c.frameClock = static_cast<uint16_t>(c.frameClock + frames);
    *length = frames * info.encodedFrameBytes;
    return talking ? 1 : 0;
}

int availableBytes(GVIDevice* d) { return waitingFrames(d) * codec().encodedFrameBytes; }

void playNothing(GVIDevice*, const uint8_t*, int, int, uint16_t, int) {}
int noSourceTalks(GVIDevice*, int) { return 0; }
int noSources(GVIDevice*, int*, int) { return 0; }

}  // namespace

const GVIDeviceOps captureOps = {&freeCapture, &startCapture,  &stopCapture, &isCapturing,   &setGain,
                                 &gain,        &setThreshold,  &threshold,   &capturePacket, &availableBytes,
                                 &playNothing, &noSourceTalks, &noSources};

bool openCapture(GVIDevice* d, const char* name) {
    const CodecInfo& info = codec();
    CaptureData& c = data(d);
    // The bytes of a second, rounded up to a whole frame.
    const int frames = (bytesPerSecond() * captureBufferMs / 1000 + info.frameBytes - 1) / info.frameBytes;
    c.bufferBytes = frames * info.frameBytes;
    c.frameSamples = info.samplesPerFrame;
    // The opener counts 16-bit samples, hence half the bytes.
    c.stream = VoiceCurrentStreamOpeners().capture(name, sampleRate(), c.bufferBytes / 2);
    if (!c.stream || !c.stream->start()) return false;
    c.capturing = false;
    c.frameClock = 0;
    c.gain = 1.0;
    c.threshold = 0.0;
    c.lastLoudFrame = silentAtStart;
    return true;
}

}  // namespace mv2::online::voice
