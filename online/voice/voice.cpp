/*
 * Holds the process-wide voice state and the public API over it: the list of open devices, the
 * sample rate and the jitter delay. VoiceNewDevice gives a device the capture or the playback
 * function table, and the calls at the end of the file only check their arguments and pass on
 * through that table. VoiceUpdate walks the list and does the playback work. The order of calls is
 * VoiceStartup, VoiceSetSampleRate, VoiceSetCodec, then devices, since start-up ends the codec and
 * a device needs one. The state has no lock, so the calls must not overlap.
 */
#include "online/voice/voice.h"

#include "online/core/crypto/md5.h"
#include "online/core/debug_log.h"
#include "online/core/dyn_array.h"
#include "online/core/memory.h"
#include "online/core/text_copy.h"
#include "online/voice/voice_codec.h"
#include "online/voice/voice_device.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/capture.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace mv2::online {

namespace {

constexpr int startupRate = 8000;
constexpr int jitterMs = 200;

struct VoiceState {
    void* window = nullptr;
    DynArray* devices = nullptr;  // GVIDevice pointers
    int rate = startupRate;
    int jitterFrames = 0;  // 0 until the first playback device fixes it
};

VoiceState state;

// The id is the MD5 of the name, whose 16 bytes fill the GUID exactly. The same name gives the
// same id each time, so nothing has to be remembered between listing and opening.
GVIGuid guidOf(const std::string& name) {
    GVIGuid id{};
    Md5State md5{};
    Md5Begin(&md5);
    Md5Absorb(&md5, reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()));
    Md5Finish(&md5, id.bytes);
    return id;
}

bool sameGuid(const GVIGuid& a, const GVIGuid& b) { return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }

// The sound system's device for an id: "" for the default one, or a name it lists.
bool deviceName(const GVIGuid& id, int type, std::string& name) {
    name.clear();
    if (sameGuid(id, GVIDefaultDevice)) return true;
    // A hash cannot be turned back into a name, so the present names are listed and hashed again.
    // A device that has gone since it was listed is therefore not found.
    const std::vector<std::string> names =
        type == GVICaptureDevice ? audio::Capture::CaptureDevices() : audio::Device::OutputDevices();
    for (const std::string& n : names) {
        if (sameGuid(guidOf(n), id)) {
            name = n;
            return true;
        }
    }
    return false;
}

// Takes the pointer out of the list without freeing the device; one that is not listed changes
// nothing.
void removeDevice(GVIDevice* device) {
    for (int32_t i = 0; state.devices && i < DynArrayCount(state.devices); ++i) {
        if (*static_cast<GVIDevice**>(DynArrayAt(state.devices, i)) == device) {
            DynArrayDropAt(state.devices, i);
            return;
        }
    }
}

void forEachPlayback(void (*f)(GVIDevice*)) {
    // Goes from last to first, so the indices still to visit stay valid even if the callback drops
    // the device it is given.
    for (int32_t i = state.devices ? DynArrayCount(state.devices) - 1 : -1; i >= 0; --i) {
        GVIDevice* d = *static_cast<GVIDevice**>(DynArrayAt(state.devices, i));
        if (d->type == GVIPlaybackDevice) f(d);
    }
}

}  // namespace

namespace voice {

int sampleRate() { return state.rate; }
int bytesPerSecond() { return state.rate * 2; }
int jitterDelayFrames() { return state.jitterFrames; }

void fixJitterDelay() {
    // The delay is worked out once and then kept until VoiceCleanup; a later start-up or codec
    // change does not alter it.
    if (state.jitterFrames > 0 || !codecActive()) return;
    // The bytes of 200 ms rounded up to whole frames.
    const int frameBytes = codec().frameBytes;
    const int bytes = bytesPerSecond() * jitterMs / 1000;
    // At 16000 Hz 200 ms is 6400 bytes; with frames of 640 bytes that is (6400 + 639) / 640 = 10
    // frames. A part of a frame would count as a whole one.
    state.jitterFrames = (bytes + frameBytes - 1) / frameBytes;
}

}  // namespace voice

int VoiceStartup(void* window) {
    // A repeated start-up keeps the list and the devices in it, but ends the codec, so
    // VoiceSetCodec has to follow again.
    if (!state.devices) state.devices = DynArrayCreate(sizeof(GVIDevice*), 0, nullptr);
    if (!state.devices) return 0;
    voice::endCodec();
    state.rate = startupRate;
    state.window = window;
    return 1;
}

void VoiceCleanup() {
    // VoiceFreeDevice takes the device off the list, which is what ends this loop. Devices go
    // first, while the codec and the frame pool still exist.
    while (state.devices && DynArrayCount(state.devices) > 0) {
        VoiceFreeDevice(*static_cast<GVIDevice**>(DynArrayAt(state.devices, DynArrayCount(state.devices) - 1)));
    }
    DynArrayDestroy(state.devices);
    voice::endCodec();
    voice::freeFramePool();
    // Clears the pointer to the destroyed list, so that device creation is refused until the next
    // start-up makes a new one.
    state = VoiceState{};
}

void VoiceUpdate() {
    // A failing device is only logged and stays listed, so the others still get their update.
    forEachPlayback([](GVIDevice* d) {
        if (!voice::updatePlayback(d)) {
            OnlineLog(LogVoice, LogState, LogLevelWarning, "Voice: playback update failed, tried again next time\r\n");
        }
    });
}

int VoiceSetSampleRate(int rate) {
    // Only stores the rate: the codec in use keeps its old one until VoiceSetCodec is called.
    state.rate = rate;
    return voice::bytesPerSecond();
}

int VoiceSetCodec(int codec) {
    // Frames queued in the old codec cannot be decoded by the new one.
    forEachPlayback(&voice::freeSources);
    if (!voice::selectCodec(codec, state.rate)) return 0;
    voice::refillFramePool();
    return 1;
}

int VoiceEncodedFrameBytes() { return voice::codec().encodedFrameBytes; }
int VoiceSamplesPerFrame() { return voice::codec().samplesPerFrame; }

int VoiceListDevices(VoiceDeviceInfo* devices, int capacity, int types) {
    if (!devices || capacity <= 0) return 0;
    int count = 0;
    auto add = [&](const std::string& name, int type) {
        const GVIGuid id = guidOf(name);
        // A name found as both microphone and output has one id and so one entry with both type
        // bits. The search comes before the capacity check, so a full array can still gain the
        // second bit.
        for (int i = 0; i < count; ++i) {
            if (sameGuid(devices[i].id, id)) {
                devices[i].types |= type;
                return;
            }
        }
        if (count >= capacity) return;
        VoiceDeviceInfo& info = devices[count++];
        info = VoiceDeviceInfo{};
        info.id = id;
        // A long name is cut to fit, but the id was made from the whole name and still finds the
        // device.
        CopyTextBounded(info.name, name.c_str(), sizeof info.name);
        info.types = type;
    };
    if (types & GVICaptureDevice) {
        for (const std::string& n : audio::Capture::CaptureDevices()) add(n, GVICaptureDevice);
    }
    if (types & GVIPlaybackDevice) {
        for (const std::string& n : audio::Device::OutputDevices()) add(n, GVIPlaybackDevice);
    }
    const std::string defaultCapture = audio::Capture::DefaultCaptureDevice();
    const std::vector<std::string> outputs = audio::Device::OutputDevices();  // the default first
    for (int i = 0; i < count; ++i) {
        // A default is marked only for a type the caller asked for, since the entry must already
        // carry that bit.
        if ((devices[i].types & GVICaptureDevice) && devices[i].name == defaultCapture) {
            devices[i].defaultTypes |= GVICaptureDevice;
        }
        if ((devices[i].types & GVIPlaybackDevice) && !outputs.empty() && devices[i].name == outputs.front()) {
            devices[i].defaultTypes |= GVIPlaybackDevice;
        }
    }
    return count;
}

GVIDevice* VoiceNewDevice(const GVIGuid& id, int type) {
    if ((type != GVICaptureDevice && type != GVIPlaybackDevice) || !state.devices || !voice::codecActive()) {
        return nullptr;
    }
    std::string name;
    if (!deviceName(id, type, name)) return nullptr;
    void* memory = OnlineAlloc(sizeof(GVIDevice));
    if (!memory) return nullptr;
    // OnlineAlloc gives raw memory, so the object is built in place, and its destructor must be
    // called by hand before OnlineFree.
    auto* device = new (memory) GVIDevice{};
    device->id = id;
    device->type = type;
    device->ops = type == GVICaptureDevice ? &voice::captureOps : &voice::playbackOps;
    const bool opened =
        type == GVICaptureDevice ? voice::openCapture(device, name.c_str()) : voice::openPlayback(device, name.c_str());
    // A device joins the list only once it is open, so VoiceUpdate never meets one that failed to
    // open.
    if (!opened || !DynArrayPush(state.devices, &device)) {
        device->~GVIDevice();
        OnlineFree(device);
        return nullptr;
    }
    return device;
}

void VoiceFreeDevice(GVIDevice* device) {
    if (!device) return;
    // Off the list first, so no walk can reach a device being taken apart; its own free function
    // runs while the object is still alive. The caller's pointer is dead afterwards.
    removeDevice(device);
    device->ops->free(device);
    device->~GVIDevice();
    OnlineFree(device);
}

// From here on a null device is accepted: the call does nothing, or returns 0. What a type
// argument means is left to the device's own function.
int VoiceStartDevice(GVIDevice* d, int type) { return d ? d->ops->start(d, type) : 0; }
void VoiceStopDevice(GVIDevice* d, int type) {
    if (d) d->ops->stop(d, type);
}
int VoiceIsDeviceStarted(GVIDevice* d, int type) { return d ? d->ops->isStarted(d, type) : 0; }
void VoiceSetDeviceVolume(GVIDevice* d, int type, double volume) {
    if (d) d->ops->setVolume(d, type, volume);
}
double VoiceGetDeviceVolume(GVIDevice* d, int type) { return d ? d->ops->getVolume(d, type) : 0.0; }
void VoiceSetCaptureThreshold(GVIDevice* d, double threshold) {
    if (d) d->ops->setCaptureThreshold(d, threshold);
}
double VoiceGetCaptureThreshold(GVIDevice* d) { return d ? d->ops->getCaptureThreshold(d) : 0.0; }
// The volume pointer may be null and is passed on as it is; the other pointers are required.
int VoiceCapturePacket(GVIDevice* d, uint8_t* packet, int* length, uint16_t* frameStamp, double* volume) {
    return d && packet && length && frameStamp ? d->ops->capturePacket(d, packet, length, frameStamp, volume) : 0;
}
int VoiceGetAvailableCaptureBytes(GVIDevice* d) { return d ? d->ops->availableCaptureBytes(d) : 0; }
void VoicePlayPacket(GVIDevice* d, const uint8_t* packet, int length, int sourceId, uint16_t frameStamp, int mute) {
    // Empty packets stop here, so the playback function gets at least one byte.
    if (d && packet && length > 0) d->ops->playPacket(d, packet, length, sourceId, frameStamp, mute);
}
int VoiceIsSourceTalking(GVIDevice* d, int sourceId) { return d ? d->ops->isSourceTalking(d, sourceId) : 0; }
int VoiceListTalkingSources(GVIDevice* d, int* sources, int capacity) {
    return d && sources ? d->ops->listTalkingSources(d, sources, capacity) : 0;
}

}  // namespace mv2::online
