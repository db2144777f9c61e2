#pragma once

// The polling thread (TThreadEquipCom) and the tracker thread
// (TThreadTrackerCom). Both are created suspended, resumed once the machine
// has started and ended through the stop handshake: the host clears bRunning,
// each loop sees it within one pass and the polling loop sets the
// loop-stopped flag as it ends.

#include <cstdint>

namespace ergolink {

// How long the stop handshake waits for the loop-stopped flag, in 100 ms steps.
inline constexpr uint32_t kStopStepMs = 100;
inline constexpr uint32_t kDefaultStopTimeoutMs = 10000;
// Tests shorten the time-out to see it pass.
void setStopTimeoutMs(uint32_t ms);

// Creates whichever of the two threads does not exist, suspended.
void createThreads();
// Whether the threads exist (between InitErgolink and MovantrisComStop).
bool threadsExist();
// Clears the loop-stopped flag and resumes both threads.
void resumeThreads();
// Clears bRunning and waits in 100 ms steps for the loop-stopped flag, at most
// the stop time-out; a time-out is logged. True when the loop stopped.
bool stopHandshake();
// Ends both threads, clearing bRunning first: a suspended thread ends without
// running; a running one is waited for when its loop has stopped, and let go
// (it ends by itself once it sees bRunning cleared) when the handshake timed out.
void freeThreads(bool loopStopped);
// Replaces the polling thread and the tracker: ends a running loop with the
// stop handshake, frees both and creates them again suspended.
void replaceThreads();

// The thread bodies.
void equipComExecute();
void trackerComExecute();

}  // namespace ergolink
