#pragma once

#include <cstdint>

namespace mv2::online {

// Voice chat: a capture device turns the microphone into packets of encoded 20 ms
// frames while the rider talks; the program carries the packets to the other
// riders; a playback device decodes the packets of up to eight talkers, smooths
// their timing with a jitter delay and mixes them into one looping output. The
// program starts with VoiceStartup, then VoiceSetSampleRate(16000) and
// VoiceSetCodec(3), in that order (start-up sets the rate back to 8000).
// Everything runs on the program's main thread.

enum GVIDeviceType { GVICaptureDevice = 1, GVIPlaybackDevice = 2, GVICaptureAndPlayback = 3 };

struct GVIGuid {
    uint8_t bytes[16];
};
constexpr GVIGuid GVIDefaultDevice{};  // all zero: the system's default device

struct VoiceDeviceInfo {
    GVIGuid id;
    char name[64];     // at most 63 characters
    int types;         // GVIDeviceType bits
    int defaultTypes;  // the types it is the system's default for (0: none)
};

struct GVIDevice;

// 1, or 0 when the device list cannot be made. The window is accepted for the
// callers' sake: output devices here need none.
int VoiceStartup(void* window);
void VoiceCleanup();
// The playback work of every playback device.
void VoiceUpdate();
// Returns the bytes per second of the rate (16-bit mono).
int VoiceSetSampleRate(int rate);
// 1, or 0 for an unknown codec or Speex at a rate other than 8000 or 16000 Hz.
// Audio still queued in the previous codec is dropped.
int VoiceSetCodec(int codec);
// The size of one encoded frame and of one frame of samples, for packet buffers.
int VoiceEncodedFrameBytes();
int VoiceSamplesPerFrame();

int VoiceListDevices(VoiceDeviceInfo* devices, int capacity, int types);
// Null for a type other than 1 or 2, or a device that does not open.
GVIDevice* VoiceNewDevice(const GVIGuid& id, int type);

void VoiceFreeDevice(GVIDevice* device);
int VoiceStartDevice(GVIDevice* device, int type);
void VoiceStopDevice(GVIDevice* device, int type);
int VoiceIsDeviceStarted(GVIDevice* device, int type);
// Clamped to 0..1. Playback volume goes to the output in hundredths of a decibel,
// round(2000 ln v) (-10000 for 0); capture volume is a gain on the samples.
void VoiceSetDeviceVolume(GVIDevice* device, int type, double volume);
double VoiceGetDeviceVolume(GVIDevice* device, int type);
void VoiceSetCaptureThreshold(GVIDevice* device, double threshold);
double VoiceGetCaptureThreshold(GVIDevice* device);
// Fills the packet with the frames waiting (as many as fit its length) and returns
// 1 while the rider talks; the length becomes the bytes used, the stamp the first
// frame's number. Volume (when asked) is the packet's peak, 0..1.
int VoiceCapturePacket(GVIDevice* device, uint8_t* packet, int* length, uint16_t* frameStamp, double* volume);
int VoiceGetAvailableCaptureBytes(GVIDevice* device);
// A talker's packet for the mix; with mute the talker only shows as talking.
void VoicePlayPacket(GVIDevice* device, const uint8_t* packet, int length, int sourceId, uint16_t frameStamp, int mute);
int VoiceIsSourceTalking(GVIDevice* device, int sourceId);
int VoiceListTalkingSources(GVIDevice* device, int* sources, int capacity);

}  // namespace mv2::online
