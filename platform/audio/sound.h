#pragma once

#include "platform/audio/audio_device.h"
#include "platform/audio/wave_file.h"

#include <cstdint>

namespace mv2::audio {

// The volume of a sound in hundredths of a decibel (0 full, -10000 silent) as a gain.
float GainFromHundredthsOfDecibel(int32_t volume);

// A sound made from a wave on a device: a 2D sound plays as it is recorded, a 3D
// sound (mono only) is placed in the listener's space with a minimum and maximum
// distance and fades with the device's rolloff factor. A sound may outlive its
// device (its maker deletes it when it likes); it is silent from the device's close on.
class Sound {
public:
    enum Kind { Plain, Positional };

    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // `muteAtMaxDistance`: a 3D sound beyond its maximum distance is silent rather
    // than held at the level it has there.
    static Result Create(Device& device, const Wave& wave, Kind kind, bool muteAtMaxDistance,
                         std::unique_ptr<Sound>& out, std::string& error);

    Result play(bool looping);
    void stop();
    bool isPlaying() const;
    // Samples played so far in the current pass.
    int32_t sampleOffset() const;

    void setVolume(int32_t hundredthsOfDecibel);
    int32_t volume() const { return volume_; }

    bool positional() const { return kind_ == Positional; }
    void setPosition(const Vec3& position);
    void setVelocity(const Vec3& velocity);
    void setMinDistance(float distance);
    void setMaxDistance(float distance);
    Vec3 position() const { return position_; }
    float minDistance() const { return minDistance_; }
    float maxDistance() const { return maxDistance_; }
    bool mutedByDistance() const { return muted_; }

private:
    friend class Device;
    Sound(Device& device, Kind kind, bool muteAtMaxDistance)
        : device_(&device), kind_(kind), muteAtMax_(muteAtMaxDistance) {}
    void applyGain();
    void updateDistanceMute(const Vec3& listener);
    // The device closes: its buffer and source go with it and the sound stays silent.
    void releaseFromDevice();

    Device* device_;  // null once the device has closed
    Kind kind_;
    bool muteAtMax_;
    unsigned buffer_ = 0;
    unsigned source_ = 0;
    int32_t volume_ = 0;
    Vec3 position_;
    float minDistance_ = 1.0f;
    float maxDistance_ = 1.0e9f;
    bool muted_ = false;
};

}  // namespace mv2::audio
