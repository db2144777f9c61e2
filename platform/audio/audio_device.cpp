/*
 * Opens one OpenAL Soft output device with its context and listener, and keeps the list of sounds
 * made on it. open() makes the context the process's current one, and the AL calls here and in the
 * sounds rely on that. Listener changes may be deferred until commit(), which also has the
 * registered sounds recheck their distance mute. close() first takes the AL objects from those
 * sounds, then destroys the context and the device, so a sound may be deleted later.
 */
#include "platform/audio/audio_device.h"

#include "platform/audio/sound.h"

// The extensions are part of OpenAL Soft, which the build links.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstring>

namespace mv2::audio {

namespace {

// Divided by the metres in one unit, this gives units per second: at 0.3 metres per unit, about
// 1144.
constexpr float kSpeedOfSoundMetresPerSecond = 343.3f;

// A list of names as OpenAL hands it out: texts one after another, ended by an empty one.
std::vector<std::string> nameList(const char* names) {
    std::vector<std::string> list;
    while (names && *names) {
        list.emplace_back(names);
        // Steps over the text and its terminator, landing on the next name or on the empty one
        // that ends the list.
        names += std::strlen(names) + 1;
    }
    return list;
}

}  // namespace

Device::~Device() { close(); }

std::vector<std::string> Device::OutputDevices() {
    bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    std::vector<std::string> names =
        nameList(alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER));
    const char* fallback =
        alcGetString(nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
    if (fallback && *fallback) {
        auto it = std::find(names.begin(), names.end(), fallback);
        // Moves the default to the front and keeps the order of the rest: A, B, C with C the
        // default becomes C, A, B.
        if (it != names.end()) std::rotate(names.begin(), it, it + 1);
    }
    return names;
}

Result Device::open(const std::string& name, std::string& error) {
    if (context_) {
        error = "the device is open already";
        return AlreadyInitialized;
    }
    ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    // Stored before the context exists, so that close() can release the device if a later step
    // fails.
    device_ = device;
    if (!device) {
        error = "no sound device " + (name.empty() ? std::string("(default)") : name);
        return NoDriver;
    }
    // The output format is asked of the context; a device that cannot give it
    // picks the nearest it has.
    const ALCint attributes[] = {ALC_FREQUENCY,
                                 kOutputFrequency,
                                 ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    context_ = context;
    if (!context || !alcMakeContextCurrent(context)) {
        error = "the sound device gives no context";
        close();
        return Generic;
    }
    const char* opened = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    name_ = opened ? opened : name;
    // The clamped model holds a sound's level beyond its maximum distance, so silence out there
    // has to come from updateDistanceMute().
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return Ok;
}

void Device::close() {
    // The sounds still made on this device lose their buffers while its context is
    // current; their makers may delete them later.
    for (Sound* sound : sounds_) sound->releaseFromDevice();
    // releaseFromDevice() does not call detach(), so the loop above never changes the list it
    // walks.
    sounds_.clear();
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
    context_ = nullptr;
    device_ = nullptr;
    name_.clear();
}

int Device::outputFrequency() const {
    if (!device_) return 0;
    ALCint frequency = 0;
    alcGetIntegerv(static_cast<ALCdevice*>(device_), ALC_FREQUENCY, 1, &frequency);
    return frequency;
}

bool Device::updatesDeferred() const {
    if (!context_ || !alIsExtensionPresent("AL_SOFT_deferred_updates")) return false;
    return alGetBoolean(AL_DEFERRED_UPDATES_SOFT) == AL_TRUE;
}

Result Device::setListener(const Vec3& position, const Vec3& front, const Vec3& top, bool deferred) {
    if (!context_) return Uninitialized;
    // Deferral starts before the first change, so position and orientation take effect together.
    if (deferred && alIsExtensionPresent("AL_SOFT_deferred_updates")) alDeferUpdatesSOFT();
    alGetError();
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    const ALfloat orientation[6] = {front.x, front.y, front.z, top.x, top.y, top.z};
    alListenerfv(AL_ORIENTATION, orientation);
    if (alGetError() != AL_NO_ERROR) return InvalidParam;
    // Kept even while the change is deferred, since mute checks measure from here; refused values
    // leave the old place.
    listener_ = position;
    return Ok;
}

Result Device::setDistanceFactor(float metresPerUnit) {
    if (!context_) return Uninitialized;
    // Written this way round, the test refuses NaN as well as zero and negative factors.
    if (!(metresPerUnit > 0)) return InvalidParam;
    alSpeedOfSound(kSpeedOfSoundMetresPerSecond / metresPerUnit);
    return alGetError() == AL_NO_ERROR ? Ok : InvalidParam;
}

void Device::commit() {
    if (context_ && alIsExtensionPresent("AL_SOFT_deferred_updates")) alProcessUpdatesSOFT();
    for (Sound* sound : sounds_) sound->updateDistanceMute(listener_);
}

void Device::attach(Sound* sound) { sounds_.push_back(sound); }

void Device::detach(Sound* sound) { std::erase(sounds_, sound); }

}  // namespace mv2::audio
