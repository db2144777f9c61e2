/*
 * Plays a mono stream through a ring of equal buffers on a source in a context of its own. start()
 * queues the whole ring filled with silence; after that the owner alternates takePlayed(), which
 * moves finished buffers from the source to played_, and refill(), which writes new samples into
 * them and queues them again. The AL work in each method runs inside a ContextScope, so the
 * caller's current context is back when the method returns. A loopback stream takes the same path
 * but advances only as render() asks for samples.
 */
#include "platform/audio/stream_output.h"

#include "platform/audio/sound.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace mv2::audio {

namespace {

ALCdevice* alcDevice(void* d) { return static_cast<ALCdevice*>(d); }

// Makes a context current for one call and puts the one before back.
class ContextScope {
public:
    // The previous context is read in the initializer, before the body replaces it.
    explicit ContextScope(void* context) : previous_(alcGetCurrentContext()) {
        alcMakeContextCurrent(static_cast<ALCcontext*>(context));
    }
    // The previous context may be null, in which case none is current afterwards, as before.
    ~ContextScope() { alcMakeContextCurrent(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ALCcontext* previous_;
};

}  // namespace

StreamOutput::~StreamOutput() { close(); }

Result StreamOutput::open(const std::string& name, int sampleRate, int frameSamples, int frames, std::string& error) {
    if (context_) {
        error = "the stream is open already";
        return AlreadyInitialized;
    }
    ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (!device) {
        error = "no sound device " + (name.empty() ? std::string("(default)") : name);
        return NoDriver;
    }
    // Tells render() that this device plays by itself and must not be asked for samples.
    loopback_ = false;
    return openOn(device, sampleRate, frameSamples, frames, error);
}

Result StreamOutput::openLoopback(int sampleRate, int frameSamples, int frames, std::string& error) {
    if (context_) {
        error = "the stream is open already";
        return AlreadyInitialized;
    }
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device) {
        error = "no loopback device";
        return Unsupported;
    }
    loopback_ = true;
    return openOn(device, sampleRate, frameSamples, frames, error);
}

Result StreamOutput::openOn(void* device, int sampleRate, int frameSamples, int frames, std::string& error) {
    // Takes over the device before anything is checked, so that close() releases it on every
    // failure below.
    device_ = device;
    if (sampleRate <= 0 || frameSamples <= 0 || frames <= 0) {
        error = "a stream needs a rate, a frame size and frames";
        close();
        return InvalidParam;
    }
    const ALCint attributes[] = {
        ALC_FREQUENCY, sampleRate, ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, 0};
    ALCcontext* context = alcCreateContext(alcDevice(device), attributes);
    context_ = context;
    if (!context) {
        error = "the sound device gives no context";
        close();
        return Generic;
    }
    ContextScope scope(context_);
    alGetError();
    alGenSources(1, &source_);
    buffers_.assign(static_cast<size_t>(frames), 0);
    alGenBuffers(frames, buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
        error = "the sound device gives no source or buffers";
        close();
        return OutOfMemory;
    }
    // Keeps the source at the listener, so that distance does not change its level.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    sampleRate_ = sampleRate;
    frameSamples_ = frameSamples;
    return Ok;
}

void StreamOutput::close() {
    if (context_) {
        {
            ContextScope scope(context_);
            if (source_) {
                alSourceStop(source_);
                // Takes the queued buffers off the source, since a buffer still in a queue cannot
                // be deleted.
                alSourcei(source_, AL_BUFFER, 0);
                alDeleteSources(1, &source_);
            }
            if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
        }
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(alcDevice(device_));
    device_ = context_ = nullptr;
    source_ = 0;
    started_ = false;
    buffers_.clear();
    played_.clear();
}

Result StreamOutput::start() {
    if (!context_) return Uninitialized;
    ContextScope scope(context_);
    // The queue can be dropped only when the source is not playing, so a restart has to stop it
    // first.
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);  // takes every buffer off the source
    const std::vector<int16_t> silence(static_cast<size_t>(frameSamples_), 0);
    for (ALuint buffer : buffers_) {
        // The size is in bytes, two for each sample: a frame of 320 samples is 640. Full frames of
        // silence give the owner a whole ring's time before the stream runs dry, 80 ms for 4 such
        // frames at 16000 Hz.
        alBufferData(buffer, AL_FORMAT_MONO16, silence.data(), frameSamples_ * 2, sampleRate_);
    }
    alSourceQueueBuffers(source_, static_cast<ALsizei>(buffers_.size()), buffers_.data());
    // All buffers are queued again, and one left in this list would be refilled while the source
    // still holds it.
    played_.clear();
    // Brings in a volume that was set before the stream was open.
    alSourcef(source_, AL_GAIN, GainFromHundredthsOfDecibel(volume_));
    alSourcePlay(source_);
    started_ = alGetError() == AL_NO_ERROR;
    return started_ ? Ok : Generic;
}

void StreamOutput::stop() {
    started_ = false;
    if (!context_) return;
    ContextScope scope(context_);
    alSourceStop(source_);
}

bool StreamOutput::isPlaying() const { return started_; }

int StreamOutput::takePlayed() {
    if (!context_) return -1;
    ContextScope scope(context_);
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        // The source gives its buffers back oldest first, so played_ keeps the order of the ring.
        alSourceUnqueueBuffers(source_, 1, &buffer);
        played_.push_back(buffer);
    }
    // Counts only the buffers taken by this call; played_ may hold more from earlier calls that
    // were not refilled.
    return alGetError() == AL_NO_ERROR ? processed : -1;
}

bool StreamOutput::refill(const int16_t* samples, int frames) {
    // Checked before any buffer is touched, so a refused call queues nothing: with 2 played
    // buffers, 3 frames are turned down whole.
    if (!context_ || frames < 0 || static_cast<size_t>(frames) > played_.size()) return false;
    ContextScope scope(context_);
    for (int i = 0; i < frames; ++i) {
        const ALuint buffer = played_.front();
        played_.erase(played_.begin());
        // Frame i starts at i * frameSamples_: with 320 samples a frame, the third begins at
        // sample 640.
        alBufferData(buffer, AL_FORMAT_MONO16, samples + static_cast<size_t>(i) * frameSamples_, frameSamples_ * 2,
                     sampleRate_);
        alSourceQueueBuffers(source_, 1, &buffer);
    }
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // A source that has used up its queue stops by itself and does not resume when buffers are
    // added, so it is started again here.
    if (state != AL_PLAYING && frames > 0) alSourcePlay(source_);
    return alGetError() == AL_NO_ERROR;
}

void StreamOutput::setVolume(int32_t hundredthsOfDecibel) {
    volume_ = hundredthsOfDecibel;
    if (!context_) return;
    ContextScope scope(context_);
    alSourcef(source_, AL_GAIN, GainFromHundredthsOfDecibel(volume_));
}

float StreamOutput::gain() const { return GainFromHundredthsOfDecibel(volume_); }

void StreamOutput::render(int16_t* out, int samples) {
    // The device is mono, so `out` needs room for exactly `samples` values.
    if (!context_ || !loopback_ || samples <= 0) return;
    ContextScope scope(context_);
    alcRenderSamplesSOFT(alcDevice(device_), out, samples);
}

}  // namespace mv2::audio
