#pragma once

#include "platform/audio/result.h"

#include <memory>
#include <string>
#include <vector>

namespace mv2::audio {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

class Sound;

// One open output device with its listener; one at a time in a process, since the
// device's context is the process's current one. Positions are in the caller's units
// (the engine's feet, right-handed with y up); the distance factor says how many
// metres one unit is, for the Doppler shift.
class Device {
public:
    Device() = default;
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The output devices of the machine, by name; the default device first.
    static std::vector<std::string> OutputDevices();

    // Opens the named device, or the default one for an empty name, asking for
    // the output the engine's sounds are made for: 22050 Hz, 16-bit, stereo.
    Result open(const std::string& name, std::string& error);
    static constexpr int kOutputFrequency = 22050;
    // The output rate the device runs at (0 when closed).
    int outputFrequency() const;
    void close();
    bool isOpen() const { return context_ != nullptr; }
    const std::string& name() const { return name_; }

    // The listener: position, facing `front` with `top` up. Deferred: the change
    // waits, with every other change made meanwhile, for the next commit().
    Result setListener(const Vec3& position, const Vec3& front, const Vec3& top, bool deferred = false);
    // Whether changes wait for commit().
    bool updatesDeferred() const;
    Vec3 listenerPosition() const { return listener_; }

    // How fast 3D sounds fade with distance, for every 3D sound made after this.
    void setRolloffFactor(float factor) { rolloff_ = factor; }
    float rolloffFactor() const { return rolloff_; }
    Result setDistanceFactor(float metresPerUnit);

    // Applies the deferred changes at once, and what holds across all sounds at
    // the listener's new place: 3D sounds that mute beyond their maximum distance
    // fall silent there. Called once a frame.
    void commit();

    // Sounds register so that commit() reaches them; they unregister when destroyed.
    void attach(Sound* sound);
    void detach(Sound* sound);

private:
    // OpenAL's device and context; opaque here so that its headers stay in the .cpp.
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::string name_;
    Vec3 listener_;
    float rolloff_ = 1.0f;
    std::vector<Sound*> sounds_;
};

}  // namespace mv2::audio
