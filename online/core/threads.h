#pragma once

#include <cstddef>
#include <mutex>

namespace mv2::online {

struct OnlineThread;
using OnlineThreadFunction = void (*)(void* parameter);

// Starts a thread: 0 and the handle, or -1 (handle null). The stack size is
// accepted for the callers' sake and left to the system, which gives every
// thread far more than the small stacks asked for.
int OnlineThreadStart(OnlineThreadFunction function, size_t stackSize, void* parameter, OnlineThread** handle);
// A thread cannot be stopped safely from outside: "killing" one lets it run to
// its end on its own and releases the handle. Whatever it works on must be
// owned in a way that survives the caller (see host_lookup.cpp).
void OnlineThreadKill(OnlineThread* handle);
// Releases the handle without waiting; the thread runs on to its end.
void OnlineThreadClose(OnlineThread* handle);
// Waits for the thread to end and releases the handle.
void OnlineThreadJoin(OnlineThread* handle);

// The critical section of the client: recursive, like the one it stands in for.
struct OnlineLock {
    std::recursive_mutex mutex;
};
void OnlineLockInit(OnlineLock* lock);
void OnlineLockEnter(OnlineLock* lock);
void OnlineLockLeave(OnlineLock* lock);

}  // namespace mv2::online
