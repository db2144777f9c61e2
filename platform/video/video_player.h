#pragma once

#include "platform/clock/clock.h"
#include "platform/gpu/raster.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mv2::video {

class DecodeThread;

// A video played into a texture. The file is decoded on a thread of the player's
// own, a few pictures ahead; the render thread calls update() once a frame, which
// puts the picture due at the clock's time into the texture raster, and never waits
// for the decoder: a picture not decoded yet simply shows on a later frame.
//
// Time follows the file's time stamps on the injected clock. Every call but the
// decoding itself belongs to the render thread (the one with the GL context).
class VideoPlayer {
public:
    enum class State {
        Stopped,  // at the start; play() begins there
        Playing,
        Paused,  // where pause() left it
        Ended,   // past the last picture with looping off; that picture stays in the texture
    };
    // What one update() brought.
    struct Update {
        bool newFrame = false;  // the texture shows another picture
        bool looped = false;    // the video went back to its start to play again
        bool ended = false;     // the video played to its end (or could not be read on), once
    };

    // Null, with the reason, when the file is missing, cut, or no video: there is
    // then no texture either. The player starts stopped, not looping.
    static std::unique_ptr<VideoPlayer> open(const std::string& path, Clock& clock = SystemClock::Instance(),
                                             std::string* error = nullptr);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    void play();   // from a stop or a pause; nothing once ended (seekToStart() plays again)
    void pause();  // keeps the position and the picture
    void stop();   // pauses at the start
    // Back to the first picture, playing on if it was playing or had ended.
    void seekToStart();
    void setLooping(bool looping);
    bool looping() const;

    State state() const { return state_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The file's length in milliseconds: what it declares, and once played to its
    // end, at least the end of its last picture.
    int64_t durationMs() const { return durationMs_; }
    // Where the present pass stands, in milliseconds from the start.
    int64_t positionMs() const { return timelineMs() - passStartMs_; }

    // The render thread's call, once a frame.
    Update update();
    // The texture with the picture shown; null until the first update() that shows one.
    const gpu::RasterPtr& raster() const { return raster_; }
    // Why the video ended early, when a damaged file could not be read on; else empty.
    const std::string& error() const { return error_; }

    // Waits, at most `timeoutMs` of real time, until the decoder holds the picture
    // due now (or the end): for a loading screen that wants the first picture, or a
    // test. update() itself never waits. False when the time ran out.
    bool waitForDecoder(int timeoutMs);

private:
    explicit VideoPlayer(Clock& clock);
    int64_t nowMs() const;
    int64_t timelineMs() const;
    void restartTimeline();

    Clock& clock_;
    std::unique_ptr<DecodeThread> decoder_;
    gpu::RasterPtr raster_;
    State state_ = State::Stopped;
    int width_ = 0, height_ = 0;
    int64_t durationMs_ = 0;
    int64_t heldMs_ = 0;       // the time line while not playing
    int64_t startedAtMs_ = 0;  // the clock's time when the time line stood at heldMs_ and play began
    int64_t passStartMs_ = 0;  // where the present pass began on the time line
    std::string error_;
};

}  // namespace mv2::video
