#pragma once

#include "platform/scene/image.h"
#include "platform/video/video_file.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mv2::video {

// What the decode thread hands over, in time order on one time line: each pass
// through the file follows the one before it, so a looping video's times keep growing.
struct QueuedItem {
    enum Kind { Frame, End, Error };
    Kind kind = Frame;
    int64_t timeMs = 0;                   // a picture's time, or where the pass ended (End, Error)
    std::shared_ptr<scene::Image> image;  // Frame only
    std::string error;                    // Error only
};

// Decodes a video file on a thread of its own, a few pictures ahead of the player.
// The player's calls hold the queue's lock only to move a handful of pointers, and
// the thread decodes and converts outside it, so the render thread never waits for
// a picture. At the end of a pass an End item follows the last picture; with
// looping on, the thread goes back to the start and decodes the next pass at once,
// so the loop shows no gap.
class DecodeThread {
public:
    static constexpr std::size_t kDepth = 4;  // pictures decoded ahead

    explicit DecodeThread(std::unique_ptr<VideoFile> file);
    ~DecodeThread();  // stops the thread and waits for it
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

    void setLooping(bool looping);
    bool looping() const;
    // Drops everything queued and sends the thread back to the file's start.
    void restart();
    // Takes, in order, every item due at `timeMs`; stops after an item that ends the
    // playing (End with looping off, Error), which it takes with it.
    std::vector<QueuedItem> takeDue(int64_t timeMs);
    // Waits (at most `timeoutMs` of real time) until the queue holds what `timeMs`
    // needs: a picture after it, or the item that ends the playing. Pictures that a
    // later due picture hides are dropped meanwhile, to make room for the next.
    bool waitFor(int64_t timeMs, int timeoutMs);
    // Gives a picture back for the thread to decode into.
    void recycle(std::shared_ptr<scene::Image> image);

private:
    void run();
    bool endsPlaying(const QueuedItem& item) const;
    bool dropHiddenFrames(int64_t timeMs);  // true when room was made
    std::shared_ptr<scene::Image> takeSpare();
    void recycleLocked(std::shared_ptr<scene::Image> image);

    std::unique_ptr<VideoFile> file_;  // the thread's alone once it runs
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueuedItem> queue_;
    std::vector<std::shared_ptr<scene::Image>> spare_;
    unsigned generation_ = 0;  // grows with every restart; older pictures are dropped
    bool looping_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace mv2::video
