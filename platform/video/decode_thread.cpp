/*
 * Runs a producer thread that decodes a few pictures ahead into a queue, from which the player
 * takes them by time. run() waits for room or an order, decodes without the lock, then queues the
 * result with a time on one growing time line. The player collects with takeDue, may block in
 * waitFor, and returns images through recycle for reuse. One mutex guards the queue, the spares
 * and the flags, and one condition variable wakes both sides. A restart only raises a generation
 * number, by which the thread recognises that its work is out of date.
 */
#include "platform/video/decode_thread.h"

#include <algorithm>
#include <chrono>

namespace mv2::video {

namespace {
// How long the thread sleeps at most before it looks at its orders again; every
// order also wakes it at once.
constexpr auto kIdleCheck = std::chrono::milliseconds(100);
}  // namespace

DecodeThread::DecodeThread(std::unique_ptr<VideoFile> file) : file_(std::move(file)) {
    // Started in the body, when the members that run() uses have all been constructed.
    thread_ = std::thread([this] { run(); });
}

DecodeThread::~DecodeThread() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the thread cannot miss it between testing its condition and
        // going to sleep. The lock is released before the join because the thread needs it to
        // leave.
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void DecodeThread::setLooping(bool looping) {
    {
        std::lock_guard lock(mutex_);
        looping_ = looping;
    }
    // A thread resting at the end of the file has to wake to begin the next pass.
    changed_.notify_all();
}

bool DecodeThread::looping() const {
    std::lock_guard lock(mutex_);
    return looping_;
}

void DecodeThread::restart() {
    {
        std::lock_guard lock(mutex_);
        // Only the number changes here: the file belongs to the thread, which rewinds it on seeing
        // the new value and discards a picture it was decoding meanwhile.
        ++generation_;
        for (QueuedItem& item : queue_) recycleLocked(std::move(item.image));
        queue_.clear();
    }
    changed_.notify_all();
}

// Reads the looping flag, so the caller must hold the lock.
bool DecodeThread::endsPlaying(const QueuedItem& item) const {
    return item.kind == QueuedItem::Error || (item.kind == QueuedItem::End && !looping_);
}

std::vector<QueuedItem> DecodeThread::takeDue(int64_t timeMs) {
    std::vector<QueuedItem> due;
    {
        std::lock_guard lock(mutex_);
        // With pictures at 0, 100, 200 and 300 and a time of 250, the first three are taken and
        // 300 stays.
        while (!queue_.empty() && queue_.front().timeMs <= timeMs) {
            due.push_back(std::move(queue_.front()));
            queue_.pop_front();
            if (endsPlaying(due.back())) break;
        }
    }
    if (!due.empty()) changed_.notify_all();
    return due;
}

// Needs the lock held. With pictures at 0, 100, 200 and 300 and a time of 250, those at 0 and 100
// are recycled, while 200 stays to be shown and 300 to come.
bool DecodeThread::dropHiddenFrames(int64_t timeMs) {
    // The last due picture is the one the player will show; those before it never will be.
    std::size_t shown = queue_.size();
    for (std::size_t i = 0; i < queue_.size() && queue_[i].timeMs <= timeMs; ++i) {
        if (queue_[i].kind == QueuedItem::Frame) shown = i;
        if (endsPlaying(queue_[i])) break;
    }
    // The queue's size stands for "no due picture found".
    if (shown == queue_.size()) return false;
    std::deque<QueuedItem> kept;
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        // Only pictures are dropped; an End between them is kept, so the player still learns that
        // a pass ended.
        if (i < shown && queue_[i].kind == QueuedItem::Frame)
            recycleLocked(std::move(queue_[i].image));
        else
            kept.push_back(std::move(queue_[i]));
    }
    const bool dropped = kept.size() < queue_.size();
    queue_.swap(kept);
    return dropped;
}

bool DecodeThread::waitFor(int64_t timeMs, int timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] {
        // Dropping is part of the wait: a queue full of due pictures would leave the thread no
        // room to decode the later one waited for.
        if (dropHiddenFrames(timeMs)) changed_.notify_all();
        for (const QueuedItem& item : queue_)
            if (item.timeMs > timeMs || endsPlaying(item)) return true;
        return false;
    };
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

void DecodeThread::recycle(std::shared_ptr<scene::Image> image) {
    std::lock_guard lock(mutex_);
    recycleLocked(std::move(image));
}

void DecodeThread::recycleLocked(std::shared_ptr<scene::Image> image) {
    // At most six spares are kept and further images are released; null is ignored.
    if (image && spare_.size() < kDepth + 2) spare_.push_back(std::move(image));
}

std::shared_ptr<scene::Image> DecodeThread::takeSpare() {
    if (spare_.empty()) return std::make_shared<scene::Image>();
    auto image = std::move(spare_.back());
    spare_.pop_back();
    return image;
}

void DecodeThread::run() {
    const int64_t declaredMs = file_->durationMs();
    const int64_t periodMs = file_->framePeriodMs();
    unsigned generation = 0;
    int64_t passStartMs = 0;  // where the present pass begins on the time line
    int64_t passEndMs = 0;    // the end of the last picture of the pass so far
    bool atEnd = false, failed = false;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
    }
    for (;;) {
        std::shared_ptr<scene::Image> image;
        bool rewind = false;
        {
            std::unique_lock lock(mutex_);
            // At the end of a pass only looping can start more work, and after a failure not even
            // that; otherwise the thread waits for room. The wait can also time out with none of
            // these true, so the branches below test them again.
            changed_.wait_for(lock, kIdleCheck, [&] {
                return quit_ || generation_ != generation || (atEnd ? looping_ && !failed : queue_.size() < kDepth);
            });
            if (quit_) return;
            if (generation_ != generation) {
                generation = generation_;
                rewind = true;
                passStartMs = 0;
            } else if (atEnd) {
                if (!looping_ || failed) continue;
                rewind = true;
                // The next pass starts at the later of the declared length and the last picture's
                // end: with 1000 declared and a last picture ending at 1040, it starts 1040 later.
                // This must be worked out before the pass end is reset below.
                passStartMs += std::max(declaredMs, passEndMs);
            } else if (queue_.size() >= kDepth) {
                continue;
            }
            if (!rewind) image = takeSpare();
        }
        if (rewind) {
            atEnd = failed = false;
            passEndMs = 0;
            if (!file_->rewind()) {
                std::lock_guard lock(mutex_);
                // If another restart came during the rewind, this error is out of date and is not
                // queued.
                if (generation_ == generation)
                    queue_.push_back({QueuedItem::Error, passStartMs, nullptr, file_->error()});
                atEnd = failed = true;
                changed_.notify_all();
            }
            continue;
        }

        int64_t frameMs = 0;
        // Decoding happens without the lock, so the player can use the queue meanwhile.
        const VideoFile::Read read = file_->readFrame(*image, frameMs);
        std::lock_guard lock(mutex_);
        // A restart came while this picture was being decoded, so it belongs to the abandoned pass
        // and only its image is kept.
        if (generation_ != generation) {
            recycleLocked(std::move(image));
            continue;
        }
        switch (read) {
            case VideoFile::Read::Frame:
                queue_.push_back({QueuedItem::Frame, passStartMs + frameMs, std::move(image), {}});
                // A picture lasts one period: at 40 ms each, one at 960 ends the pass at 1000.
                passEndMs = std::max(passEndMs, frameMs + periodMs);
                break;
            case VideoFile::Read::End:
                recycleLocked(std::move(image));
                // The same sum that places the next pass, so End never comes later than that
                // pass's start.
                queue_.push_back({QueuedItem::End, passStartMs + std::max(declaredMs, passEndMs), nullptr, {}});
                atEnd = true;
                break;
            case VideoFile::Read::Error:
                recycleLocked(std::move(image));
                queue_.push_back({QueuedItem::Error, passStartMs + passEndMs, nullptr, file_->error()});
                // Marking the failure keeps looping from retrying the file; a restart clears it.
                atEnd = failed = true;
                break;
        }
        changed_.notify_all();
    }
}

}  // namespace mv2::video
