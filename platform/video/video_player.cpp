/*
 * Turns clock readings into a place on a time line and shows the newest decoded picture due there.
 * The time line runs on through looped passes, and passStartMs_ marks where the present one began.
 * Each update() takes the due items from the decode thread, uploads at most one picture and ends
 * the playback when the file is over.
 */
#include "platform/video/video_player.h"

#include "platform/video/decode_thread.h"

#include <algorithm>

namespace mv2::video {

std::unique_ptr<VideoPlayer> VideoPlayer::open(const std::string& path, Clock& clock, std::string* error) {
    auto file = VideoFile::open(path, error);
    if (!file) return nullptr;
    std::unique_ptr<VideoPlayer> player(new VideoPlayer(clock));
    player->width_ = file->width();
    player->height_ = file->height();
    player->durationMs_ = file->durationMs();
    player->decoder_ = std::make_unique<DecodeThread>(std::move(file));
    return player;
}

VideoPlayer::VideoPlayer(Clock& clock) : clock_(clock) {}
VideoPlayer::~VideoPlayer() = default;

int64_t VideoPlayer::nowMs() const { return static_cast<int64_t>(clock_.microseconds() / 1000); }

int64_t VideoPlayer::timelineMs() const {
    // Held at 600, started at clock 1700 and read at 2200, the line stands at 1100.
    return state_ == State::Playing ? heldMs_ + (nowMs() - startedAtMs_) : heldMs_;
}

void VideoPlayer::play() {
    // Setting startedAtMs_ again while playing would throw away the time run so far.
    if (state_ != State::Stopped && state_ != State::Paused) return;
    startedAtMs_ = nowMs();
    state_ = State::Playing;
}

void VideoPlayer::pause() {
    if (state_ != State::Playing) return;
    // Must come before the state changes, as timelineMs() adds the elapsed time only while
    // Playing.
    heldMs_ = timelineMs();
    state_ = State::Paused;
}

void VideoPlayer::stop() {
    restartTimeline();
    state_ = State::Stopped;
}

void VideoPlayer::seekToStart() {
    restartTimeline();
    if (state_ == State::Ended) state_ = State::Playing;
}

void VideoPlayer::restartTimeline() {
    // Decoder and time line go back together, because item times are compared with timelineMs().
    decoder_->restart();
    heldMs_ = passStartMs_ = 0;
    startedAtMs_ = nowMs();
    error_.clear();
}

void VideoPlayer::setLooping(bool looping) { decoder_->setLooping(looping); }
bool VideoPlayer::looping() const { return decoder_->looping(); }

VideoPlayer::Update VideoPlayer::update() {
    Update result;
    if (state_ == State::Ended) return result;
    std::shared_ptr<scene::Image> picture;
    for (QueuedItem& item : decoder_->takeDue(timelineMs())) {
        switch (item.kind) {
            case QueuedItem::Frame:
                // A late update can take several pictures; only the newest is shown, and the
                // others go back to the decoder.
                if (picture) decoder_->recycle(std::move(picture));
                picture = std::move(item.image);
                break;
            case QueuedItem::End:
                // What the file declares can fall short of its last picture's end.
                durationMs_ = std::max(durationMs_, item.timeMs - passStartMs_);
                if (decoder_->looping()) {
                    // With passes of 2000 ms this becomes 2000, then 4000. The break leaves only
                    // the switch, so pictures of the new pass in the same batch still count.
                    passStartMs_ = item.timeMs;
                    result.looped = true;
                    break;
                }
                [[fallthrough]];
            case QueuedItem::Error:
                error_ = item.error;
                // The time line stops where the file ended, whatever the clock says now.
                heldMs_ = std::max(item.timeMs, passStartMs_);
                state_ = State::Ended;
                result.ended = true;
                break;
        }
    }
    // Runs after an end too, so a last picture taken along with it is still shown. The texture is
    // made here because update() runs on the thread with the GL context.
    if (picture) {
        if (!raster_) raster_ = gpu::Raster::create(width_, height_, gpu::RasterType::Texture);
        result.newFrame = raster_ && raster_->setPixels(*picture);
        decoder_->recycle(std::move(picture));
    }
    return result;
}

bool VideoPlayer::waitForDecoder(int timeoutMs) {
    return state_ == State::Ended || decoder_->waitFor(timelineMs(), timeoutMs);
}

}  // namespace mv2::video
