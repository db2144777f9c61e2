#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace mv2::testing {

// What a fake clock shared by several threads needs to know of a thread that is
// awake: whether it has ended, and whether it is the test waiting for a result (in
// eventually() or a machine's waitUntil()) rather than code under test mid-pass.
struct ThreadPresence {
    std::atomic<bool> alive{true};
    std::atomic<int> testWaits{0};
    const pid_t tid = gettid();
};

// The calling thread's presence; it reads as ended once the thread has.
inline const std::shared_ptr<ThreadPresence>& threadPresence() {
    struct Holder {
        std::shared_ptr<ThreadPresence> presence = std::make_shared<ThreadPresence>();
        ~Holder() { presence->alive = false; }
    };
    thread_local Holder holder;
    return holder.presence;
}

// Marks the calling thread as the test waiting for a result, for its lifetime.
class TestWait {
public:
    TestWait() : presence_(threadPresence()) { ++presence_->testWaits; }
    ~TestWait() { --presence_->testWaits; }
    TestWait(const TestWait&) = delete;
    TestWait& operator=(const TestWait&) = delete;

private:
    std::shared_ptr<ThreadPresence> presence_;
};

}  // namespace mv2::testing
