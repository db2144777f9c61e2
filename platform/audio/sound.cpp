/*
 * Turns a wave into an OpenAL buffer and a source that plays it, and keeps volume, position and
 * distances beside them. Create() checks the wave, sets up the source for its kind and registers
 * the sound with the device only when everything has worked. Two things decide the gain, the
 * volume and the distance mute, and both go through applyGain(). Once the device has released the
 * sound, its AL names are zero and its device pointer null, which the methods test before they
 * touch OpenAL.
 */
#include "platform/audio/sound.h"

#include <AL/al.h>

#include <cmath>

namespace mv2::audio {

namespace {

// Relies on playable() having passed in Create(): what is not mono is taken as stereo, and what is
// not 8-bit as 16-bit.
ALenum alFormat(const WaveFormat& format) {
    if (format.channels == 1) return format.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return format.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

float distance(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

float GainFromHundredthsOfDecibel(int32_t volume) {
    if (volume >= 0) return 1.0f;
    // A factor of ten in amplitude is 20 dB, or 2000 hundredths: -2000 gives 0.1, and -10000 gives
    // 0.00001, very quiet but not zero.
    return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

Result Sound::Create(Device& device, const Wave& wave, Kind kind, bool muteAtMaxDistance, std::unique_ptr<Sound>& out,
                     std::string& error) {
    if (!device.isOpen()) {
        error = "no sound device";
        return Uninitialized;
    }
    if (!wave.playable()) {
        error = "the wave is not 8- or 16-bit PCM of one or two channels";
        return BadFormat;
    }
    if (kind == Positional && wave.format.channels != 1) {
        error = "a positional sound must be mono";
        return InvalidParam;
    }
    size_t frame = wave.format.channels * (wave.format.bitsPerSample / 8u);
    // For 16-bit stereo a frame is 4 bytes, so 203 bytes of data are cut to 200.
    size_t bytes = wave.data.size() / frame * frame;  // whole sample frames only
    // From here on an early return destroys the sound, which deletes whatever names were
    // generated.
    std::unique_ptr<Sound> sound(new Sound(device, kind, muteAtMaxDistance));
    alGetError();
    alGenBuffers(1, &sound->buffer_);
    alGenSources(1, &sound->source_);
    if (alGetError() != AL_NO_ERROR) {
        error = "no sound buffer to be had";
        return OutOfMemory;
    }
    alBufferData(sound->buffer_, alFormat(wave.format), wave.data.data(), static_cast<ALsizei>(bytes),
                 static_cast<ALsizei>(wave.format.sampleRate));
    alSourcei(sound->source_, AL_BUFFER, static_cast<ALint>(sound->buffer_));
    if (kind == Plain) {
        // Relative to the listener at offset zero and with no rolloff, the sound stays at full
        // level wherever the listener goes.
        alSourcei(sound->source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(sound->source_, AL_POSITION, 0, 0, 0);
        alSourcef(sound->source_, AL_ROLLOFF_FACTOR, 0);
    } else {
        // The factor is read once here, so a later setRolloffFactor() leaves this sound as it is.
        alSourcef(sound->source_, AL_ROLLOFF_FACTOR, device.rolloffFactor());
        alSourcef(sound->source_, AL_REFERENCE_DISTANCE, sound->minDistance_);
        alSourcef(sound->source_, AL_MAX_DISTANCE, sound->maxDistance_);
    }
    if (alGetError() != AL_NO_ERROR) {
        error = "the device refused the sound's data";
        return BadFormat;
    }
    device.attach(sound.get());
    out = std::move(sound);
    return Ok;
}

Sound::~Sound() {
    // Done before the release, which nulls device_; without it commit() would still reach a
    // deleted sound.
    if (device_) device_->detach(this);
    releaseFromDevice();
}

void Sound::releaseFromDevice() {
    if (source_) {
        alSourceStop(source_);
        // The source goes first, because OpenAL refuses to delete a buffer that a source still
        // uses.
        alDeleteSources(1, &source_);
    }
    if (buffer_) alDeleteBuffers(1, &buffer_);
    source_ = 0;
    buffer_ = 0;
    device_ = nullptr;
}

Result Sound::play(bool looping) {
    if (!source_) return Uninitialized;
    alGetError();
    alSourcei(source_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcePlay(source_);
    return alGetError() == AL_NO_ERROR ? Ok : InvalidCall;
}

void Sound::stop() {
    if (source_) alSourceStop(source_);
}

bool Sound::isPlaying() const {
    if (!source_) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

int32_t Sound::sampleOffset() const {
    ALint offset = 0;
    if (!source_) return 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

void Sound::setVolume(int32_t hundredthsOfDecibel) {
    // Stored even while the sound is muted, so the right level returns when it comes back into
    // range.
    volume_ = hundredthsOfDecibel;
    applyGain();
}

void Sound::applyGain() {
    if (source_) alSourcef(source_, AL_GAIN, muted_ ? 0.0f : GainFromHundredthsOfDecibel(volume_));
}

void Sound::setPosition(const Vec3& position) {
    if (kind_ != Positional) return;
    position_ = position;
    if (!device_) return;
    alSource3f(source_, AL_POSITION, position.x, position.y, position.z);
    // The mute follows a move at once instead of waiting for the next commit().
    updateDistanceMute(device_->listenerPosition());
}

void Sound::setVelocity(const Vec3& velocity) {
    if (kind_ == Positional && source_) alSource3f(source_, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void Sound::setMinDistance(float d) {
    if (kind_ != Positional || !(d > 0)) return;
    minDistance_ = d;
    if (source_) alSourcef(source_, AL_REFERENCE_DISTANCE, d);
}

void Sound::setMaxDistance(float d) {
    if (kind_ != Positional || !(d > 0)) return;
    maxDistance_ = d;
    if (!device_) return;
    alSourcef(source_, AL_MAX_DISTANCE, d);
    updateDistanceMute(device_->listenerPosition());
}

void Sound::updateDistanceMute(const Vec3& listener) {
    // A sound exactly at its maximum distance is still heard; only beyond it does the mute set in.
    bool muted = kind_ == Positional && muteAtMax_ && distance(position_, listener) > maxDistance_;
    // commit() comes through here for every registered sound, so the gain is set only when the
    // state flips.
    if (muted == muted_) return;
    muted_ = muted;
    applyGain();
}

}  // namespace mv2::audio
