/*
 * Plays the voices of several talkers through one looping output. playPacket maps each talker's
 * stamps onto the local frame clock and queues the frames in playing order; updatePlayback asks
 * the stream how many frames have played, mixes that many from all queues and refills the output.
 * The clock is the number of the next frame to mix, and both sides depend on it. Packets are
 * ignored until startPlayback has run, and each talker's source lasts until its scheduled speech
 * has been passed.
 */
#include "online/core/online_clock.h"
#include "online/voice/voice_codec.h"
#include "online/voice/voice_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mv2::online::voice {

namespace {

constexpr int outputBufferMs = 200;
constexpr int32_t silentVolume = -10000;
constexpr float smoothingWeight = 0.03125f;  // 1/32
constexpr int offsetTooHigh = 10;            // frames above the smoothed offset
constexpr int offsetTooLow = -5;

PlaybackData& data(GVIDevice* d) { return d->playback; }

// Frame numbers wrap at 16 bits; their order is that of their signed difference.
int frameDiff(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)); }

void freeSource(Source& s) {
    while (Frame* f = s.queue) {
        s.queue = f->next;
        giveFrame(f);
    }
    // The queue goes back to the pool and the decoder is freed before the source is cleared, as
    // clearing drops the only pointers to them.
    freeDecoder(s.decoder);
    s = Source{};
}

Source* findSource(PlaybackData& p, int id) {
    for (Source& s : p.sources) {
        if (s.inUse && s.id == id) return &s;
    }
    return nullptr;
}

// A source for a new talker: a free one, else one with nothing queued.
Source* takeSource(PlaybackData& p) {
    for (Source& s : p.sources) {
        if (!s.inUse) return &s;
    }
    for (Source& s : p.sources) {
        if (!s.queue) {
            freeSource(s);
            return &s;
        }
    }
    return nullptr;
}

// The smoothed offset follows the measured one; offsets live on a 16-bit circle.
void smooth(Source& s, uint16_t measured) {
    // The measurement is moved to the nearer side of the circle first. With 65530 smoothed and 4
    // measured, the target becomes 65540 and the result is about 65530.3; a plain average would
    // swing far back instead.
    float target = measured;
    if (target - s.smoothedOffset > 32768.0f) target -= 65536.0f;
    if (s.smoothedOffset - target > 32768.0f) target += 65536.0f;
    float next = s.smoothedOffset * (1.0f - smoothingWeight) + target * smoothingWeight;
    if (next < 0.0f) next += 65536.0f;
    if (next >= 65536.0f) next -= 65536.0f;
    s.smoothedOffset = next;
}

void queueFrames(Source& s, const uint8_t* packet, int frames, uint16_t stamp, int mute) {
    const int encoded = codec().encodedFrameBytes;
    const uint16_t first = static_cast<uint16_t>(stamp + s.offset);
    const uint16_t end = static_cast<uint16_t>(first + frames);
    // The end only moves forward, so a late or repeated packet cannot shorten a talker's scheduled
    // speech.
    if (frameDiff(end, s.endFrame) > 0) s.endFrame = end;
    // A muted talker queues nothing but still counts as talking, and the end set above keeps its
    // source alive for the length of the packet.
    if (mute) {
        s.talking = true;
        return;
    }
    // Both the queue and the packet are in rising order, so the link never has to go back: frames
    // 11 and 12 slip between a queued 10 and 13 in one pass.
    Frame** link = &s.queue;
    for (int i = 0; i < frames; ++i) {
        const uint16_t index = static_cast<uint16_t>(first + i);
        while (*link && frameDiff((*link)->index, index) < 0) link = &(*link)->next;
        if (*link && (*link)->index == index) return;  // already queued: the rest is a repeat
        Frame* f = takeFrame();
        if (!f) return;
        f->index = index;
        std::memcpy(f->data, packet + static_cast<size_t>(i) * encoded, static_cast<size_t>(encoded));
        f->next = *link;
        *link = f;
        link = &f->next;
    }
}

void freePlayback(GVIDevice* d) {
    PlaybackData& p = data(d);
    if (p.stream) p.stream->stop();
    freeSources(d);
    p.stream.reset();
}

int startPlayback(GVIDevice* d, int type) {
    if (!(type & GVIPlaybackDevice)) return 0;
    PlaybackData& p = data(d);
    p.stream->stop();
    if (!p.stream->start()) return 0;
    // The clock and the time mark restart together, so the first update measures only the time
    // since this start.
    p.frameClock = 0;
    p.lastUpdateMs = OnlineTicks();
    p.started = true;
    return 1;
}

void stopPlayback(GVIDevice* d, int type) {
    if (!(type & GVIPlaybackDevice)) return;
    data(d).stream->stop();
    data(d).started = false;
    // Queued indexes refer to the clock that the next start sets back to 0, so they cannot be
    // kept.
    freeSources(d);
}

int isPlaying(GVIDevice* d, int type) {
    return (type & GVIPlaybackDevice) && data(d).started && data(d).stream->isPlaying() ? 1 : 0;
}

void setVolume(GVIDevice* d, int type, double volume) {
    if (!(type & GVIPlaybackDevice)) return;
    volume = std::clamp(volume, 0.0, 1.0);
    PlaybackData& p = data(d);
    // Zero is handled apart because its logarithm is not finite.
    p.volume = volume <= 0.0 ? silentVolume : static_cast<int32_t>(std::lround(2000.0 * std::log(volume)));
    p.stream->setVolume(p.volume);
}

double volume(GVIDevice* d, int type) { return (type & GVIPlaybackDevice) ? std::exp(data(d).volume / 2000.0) : 0.0; }

// These fill the capture entries of the playback table, so a caller can use the table without
// checking the device's type.
void noThreshold(GVIDevice*, double) {}
double noThresholdValue(GVIDevice*) { return 0.0; }
int noCapture(GVIDevice*, uint8_t*, int* length, uint16_t*, double* level) {
    *length = 0;
    if (level) *level = 0;
    return 0;
}
int noCaptureBytes(GVIDevice*) { return 0; }

void playPacket(GVIDevice* d, const uint8_t* packet, int length, int sourceId, uint16_t stamp, int mute) {
    PlaybackData& p = data(d);
    const int encoded = codec().encodedFrameBytes;
    if (!p.started || encoded <= 0 || codec().samplesPerFrame != p.frameSamples) return;
    int frames = length / encoded;
    if (frames <= 0) return;
    const uint16_t clock = p.frameClock;
    const auto jitter = static_cast<uint16_t>(jitterDelayFrames());
    // The offset that would play this packet one jitter delay from now. With clock 100, delay 10
    // and stamp 5000 it wraps to 60646, and 5000 + 60646 wraps back to frame 110.
    const auto measured = static_cast<uint16_t>(clock + jitter - stamp);

    Source* s = findSource(p, sourceId);
    if (!s) {
        s = takeSource(p);
        if (!s) return;  // eight talkers with audio queued already
        s->inUse = true;
        s->id = sourceId;
        s->decoder = newDecoder();
        s->offset = measured;
        s->smoothedOffset = measured;
        // Equals the index of the packet's first frame, so queueFrames moves the end on by exactly
        // the packet's length.
        s->endFrame = static_cast<uint16_t>(clock + jitter);
        queueFrames(*s, packet, frames, stamp, mute);
        return;
    }
    smooth(*s, measured);
    // Rounding 65535.7 gives 65536, which the cast wraps to 0, in keeping with the 16-bit circle.
    const int drift = frameDiff(s->offset, static_cast<uint16_t>(std::lround(s->smoothedOffset)));
    if (drift > offsetTooHigh) {
        // Too far behind its talker: catch up by one frame.
        s->offset = static_cast<uint16_t>(s->offset - 1);
        if (frames == 1) return;
        packet += encoded;
        --frames;
        // Skipping a frame while lowering the offset leaves no gap: stamp 50 with offset 20 and
        // stamp 51 with offset 19 both play at 70.
        stamp = static_cast<uint16_t>(stamp + 1);
    } else if (drift < offsetTooLow) {
        // One slot stays empty and is heard as silence, which gives the talker's later packets one
        // frame more slack.
        s->offset = static_cast<uint16_t>(s->offset + 1);
    }
    // The packet is judged by its first frame and dropped whole, but its timing has already been
    // counted in the smoothed offset.
    if (frameDiff(static_cast<uint16_t>(stamp + s->offset), clock) < 0) return;  // too late to play
    queueFrames(*s, packet, frames, stamp, mute);
}

// A new talker counts only once its first frame is mixed, or at once if muted; the flag falls when
// the source is freed.
int isSourceTalking(GVIDevice* d, int sourceId) {
    const Source* s = findSource(data(d), sourceId);
    return s && s->talking ? 1 : 0;
}

int listTalking(GVIDevice* d, int* sources, int capacity) {
    int count = 0;
    for (const Source& s : data(d).sources) {
        if (s.inUse && s.talking && count < capacity) sources[count++] = s.id;
    }
    return count;
}

// Mixes the frames [clock, clock + frames) of every source into the samples.
void mix(PlaybackData& p, int frames, std::vector<int16_t>& samples) {
    const CodecInfo& c = codec();
    samples.assign(static_cast<size_t>(frames) * c.samplesPerFrame, 0);
    const uint16_t start = p.frameClock;
    // The talker's endFrame is one past its last frame, so speech reaching exactly this end keeps
    // its source for another step, and a following packet finds its decoder and offset intact.
    const uint16_t end = static_cast<uint16_t>(start + frames);
    for (Source& s : p.sources) {
        if (!s.inUse) continue;
        while (Frame* f = s.queue) {
            const int at = frameDiff(f->index, start);
            // The queue is sorted, so every later frame also lies beyond this window.
            if (at >= frames) break;
            s.queue = f->next;
            // Frames the clock has already passed, as after a jump, are returned to the pool
            // without being decoded.
            if (at >= 0) {
                decodeFrameAdd(s.decoder, f->data, samples.data() + static_cast<size_t>(at) * c.samplesPerFrame);
                s.talking = true;
            }
            giveFrame(f);
        }
        // Nothing left to play and its last frame is in this window (or before it):
        // the talker stopped.
        if (!s.queue && frameDiff(s.endFrame, end) < 0) freeSource(s);
    }
}

}  // namespace

// The entries are matched by position. Several share a signature, such as start and isStarted, so
// swapping them would still compile.
const GVIDeviceOps playbackOps = {&freePlayback, &startPlayback,   &stopPlayback,     &isPlaying, &setVolume,
                                  &volume,       &noThreshold,     &noThresholdValue, &noCapture, &noCaptureBytes,
                                  &playPacket,   &isSourceTalking, &listTalking};

void freeSources(GVIDevice* d) {
    for (Source& s : data(d).sources) {
        if (s.inUse || s.queue || s.decoder) freeSource(s);
    }
}

bool openPlayback(GVIDevice* d, const char* name) {
    fixJitterDelay();
    const CodecInfo& c = codec();
    PlaybackData& p = data(d);
    // The bytes of 200 ms, rounded up to a whole number of frame pairs.
    const int pair = 2 * c.frameBytes;
    const int bytes = (bytesPerSecond() * outputBufferMs / 1000 + pair - 1) / pair * pair;
    p.frameSamples = c.samplesPerFrame;
    p.bufferFrames = bytes / c.frameBytes;
    p.bufferBytes = bytes;
    p.halfBufferBytes = bytes / 2;
    p.stream = VoiceCurrentStreamOpeners().playback(name, sampleRate(), c.samplesPerFrame, p.bufferFrames);
    if (!p.stream) return false;
    p.volume = 0;
    p.started = false;
    for (Source& s : p.sources) s = Source{};
    return true;
}

bool updatePlayback(GVIDevice* d) {
    PlaybackData& p = data(d);
    if (!p.started) return true;
    // Made for frames of another codec: its output cannot take these.
    if (codec().samplesPerFrame != p.frameSamples) return false;
    const int played = p.stream->takePlayed();
    // Leaves before the time mark moves, so the next update that succeeds also counts the time of
    // this failure.
    if (played < 0) return false;
    const uint32_t now = OnlineTicks();
    // The unsigned difference stays right when the tick counter wraps.
    const int64_t elapsedBytes = int64_t(now - p.lastUpdateMs) * bytesPerSecond() / 1000;
    p.lastUpdateMs = now;
    const int64_t playedBytes = int64_t(played) * codec().frameBytes;
    // After a stall the output ran dry (or looped over old audio); the clock jumps
    // by the whole buffers it missed, so it stays in step with the talkers.
    const int64_t excess = elapsedBytes - playedBytes;
    if (excess >= p.halfBufferBytes) {
        // Rounds to the nearest whole buffer. At 16 bytes a millisecond with a 3200-byte buffer of
        // 10 frames, 450 ms with 10 frames played leaves an excess of 4000 bytes: one buffer, so
        // the clock jumps 10 frames.
        const int64_t buffers = (excess + p.bufferBytes / 2) / p.bufferBytes;
        p.frameClock = static_cast<uint16_t>(p.frameClock + buffers * p.bufferFrames);
    }
    if (played == 0) return true;
    std::vector<int16_t> samples;
    mix(p, played, samples);
    // Moves only after mixing, which reads the clock as the start of its window.
    p.frameClock = static_cast<uint16_t>(p.frameClock + played);
    return p.stream->refill(samples.data(), played);
}

}  // namespace mv2::online::voice
