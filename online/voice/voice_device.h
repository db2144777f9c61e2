#pragma once

#include "online/voice/voice.h"
#include "online/voice/voice_streams.h"

#include <cstdint>
#include <memory>

namespace mv2::online {

namespace voice {

// One received frame, queued by the local frame it plays in.
struct Frame {
    Frame* next;
    uint16_t index;
    uint8_t data[1];  // encoded frame bytes
};

constexpr int SourcesPerDevice = 8;

// One talker of a playback device.
struct Source {
    bool inUse;
    int id;
    bool talking;
    uint16_t endFrame;  // last frame scheduled + 1
    uint16_t offset;    // from the talker's stamps to the local frame clock
    float smoothedOffset;
    void* decoder;
    Frame* queue;  // by local index
};

struct PlaybackData {
    std::unique_ptr<VoicePlaybackStream> stream;
    int frameSamples;  // of the codec the device was made for
    int bufferFrames;
    int bufferBytes;
    int halfBufferBytes;
    uint16_t frameClock;
    bool started;
    uint32_t lastUpdateMs;
    int32_t volume;  // hundredths of a decibel
    Source sources[SourcesPerDevice];
};

struct CaptureData {
    std::unique_ptr<VoiceCaptureStream> stream;
    int frameSamples;  // of the codec the device was made for
    int bufferBytes;
    bool capturing;
    uint16_t frameClock;
    double gain;       // 1.0 at creation
    double threshold;  // 0..1
    uint16_t lastLoudFrame;
};

}  // namespace voice

// The operations of a device, in the order of its table.
struct GVIDeviceOps {
    void (*free)(GVIDevice*);
    int (*start)(GVIDevice*, int type);
    void (*stop)(GVIDevice*, int type);
    int (*isStarted)(GVIDevice*, int type);
    void (*setVolume)(GVIDevice*, int type, double volume);
    double (*getVolume)(GVIDevice*, int type);
    void (*setCaptureThreshold)(GVIDevice*, double threshold);
    double (*getCaptureThreshold)(GVIDevice*);
    int (*capturePacket)(GVIDevice*, uint8_t* packet, int* length, uint16_t* frameStamp, double* volume);
    int (*availableCaptureBytes)(GVIDevice*);
    void (*playPacket)(GVIDevice*, const uint8_t* packet, int length, int sourceId, uint16_t frameStamp, int mute);
    int (*isSourceTalking)(GVIDevice*, int sourceId);
    int (*listTalkingSources)(GVIDevice*, int* sources, int capacity);
};

struct GVIDevice {
    GVIGuid id;
    int type;
    const GVIDeviceOps* ops;
    voice::PlaybackData playback;
    voice::CaptureData capture;
};

namespace voice {

extern const GVIDeviceOps playbackOps;
extern const GVIDeviceOps captureOps;
// Opens the streams of a new device; false when the sound system refuses.
bool openPlayback(GVIDevice* device, const char* name);
bool openCapture(GVIDevice* device, const char* name);
// The playback step of VoiceUpdate; false when the output failed this time.
bool updatePlayback(GVIDevice* device);
// Frees every source of a playback device (their queued frames and decoders).
void freeSources(GVIDevice* device);

// Process-wide state the devices read.
int sampleRate();
int bytesPerSecond();
int jitterDelayFrames();
void fixJitterDelay();  // at the first playback device

// Buffers of received frames, kept in a free list refilled when a codec is chosen.
Frame* takeFrame();
void giveFrame(Frame* frame);
void refillFramePool();
void freeFramePool();

}  // namespace voice
}  // namespace mv2::online
