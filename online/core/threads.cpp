/*
 * Wraps standard threads and a recursive mutex in plain functions that report failure by return
 * value. A successful start hands out a heap-allocated handle, which exactly one close, kill or
 * join must release.
 */
#include "online/core/threads.h"

#include <new>
#include <system_error>
#include <thread>

namespace mv2::online {

struct OnlineThread {
    std::thread thread;
};

int OnlineThreadStart(OnlineThreadFunction function, size_t /*stackSize*/, void* parameter, OnlineThread** handle) {
    if (handle) *handle = nullptr;
    if (!function || !handle) return -1;
    auto* t = new (std::nothrow) OnlineThread;
    if (!t) return -1;
    // std::thread throws when the system cannot start a thread, and callers expect -1 instead.
    try {
        t->thread = std::thread(function, parameter);
    } catch (const std::system_error&) {
        delete t;
        return -1;
    }
    *handle = t;
    return 0;
}

void OnlineThreadClose(OnlineThread* handle) {
    if (!handle) return;
    // Destroying a std::thread that is still joinable ends the program, so it is detached first.
    if (handle->thread.joinable()) handle->thread.detach();
    delete handle;
}

void OnlineThreadKill(OnlineThread* handle) { OnlineThreadClose(handle); }

void OnlineThreadJoin(OnlineThread* handle) {
    if (!handle) return;
    if (handle->thread.joinable()) handle->thread.join();
    delete handle;
}

// Nothing to do, as the mutex is ready once the lock object is constructed.
void OnlineLockInit(OnlineLock* /*lock*/) {}

void OnlineLockEnter(OnlineLock* lock) {
    if (lock) lock->mutex.lock();
}

void OnlineLockLeave(OnlineLock* lock) {
    if (lock) lock->mutex.unlock();
}

}  // namespace mv2::online
