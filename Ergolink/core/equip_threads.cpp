#include "Ergolink/core/equip_threads.h"

#include "Ergolink/core/catalogue.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/device_module.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ergolink {

namespace {

// A thread that is created suspended: its body starts only when it is
// resumed, so a thread that is freed before that never runs at all.
class SuspendedThread {
public:
    explicit SuspendedThread(void (*body)()) : body_(body) {}
    ~SuspendedThread() {
        if (thread_.joinable()) thread_.join();
    }
    SuspendedThread(const SuspendedThread&) = delete;
    SuspendedThread& operator=(const SuspendedThread&) = delete;

    void resume() {
        if (!thread_.joinable()) thread_ = std::thread(body_);
    }
    void letGo() {
        if (thread_.joinable()) thread_.detach();
    }

private:
    void (*body_)();
    std::thread thread_;
};

std::atomic<uint32_t> g_stopTimeoutMs{kDefaultStopTimeoutMs};

std::unique_ptr<SuspendedThread> g_equipCom;
std::unique_ptr<SuspendedThread> g_trackerCom;

// Wakes a tracker thread that has nothing to read when bRunning is cleared.
std::mutex g_trackerLock;
std::condition_variable g_trackerWake;
constexpr auto kIdleTrackerCheck = std::chrono::seconds(1);

void clearRunningAndWakeTracker() {
    {
        std::lock_guard<std::mutex> guard(g_trackerLock);
        g_ComStuff.bRunning = false;
    }
    g_trackerWake.notify_all();
}

}  // namespace

void createThreads() {
    if (!g_equipCom) g_equipCom = std::make_unique<SuspendedThread>(&equipComExecute);
    if (!g_trackerCom) g_trackerCom = std::make_unique<SuspendedThread>(&trackerComExecute);
}

bool threadsExist() { return g_equipCom || g_trackerCom; }

void resumeThreads() {
    g_bLoopStopped = false;
    if (g_equipCom) g_equipCom->resume();
    if (g_trackerCom) g_trackerCom->resume();
}

void setStopTimeoutMs(uint32_t ms) { g_stopTimeoutMs = ms; }

bool stopHandshake() {
    clearRunningAndWakeTracker();
    const uint32_t timeout = g_stopTimeoutMs;
    uint32_t waited = 0;
    // Steps of real time: the loop needs real time to finish its pass, whatever
    // clock it runs on.
    while (!g_bLoopStopped.waitFor(std::chrono::milliseconds(kStopStepMs))) {
        waited += kStopStepMs;
        if (waited >= timeout) {
            const std::string message = "polling loop did not stop within " + std::to_string(timeout) + " ms";
            DebugLog(message.c_str(), kCoreUnit, __LINE__, true, static_cast<long>(g_ComStuff.nDeviceType));
            return false;
        }
    }
    return true;
}

void freeThreads(bool loopStopped) {
    // Both bodies run while bRunning is set, and the loop-stopped flag speaks
    // only for the polling loop: a tracker that started late, after a start at
    // the console had set bRunning again, would otherwise be joined forever.
    clearRunningAndWakeTracker();
    if (!loopStopped) {
        // Waiting for a loop that missed its time-out could hang the host; the
        // loop still ends at its next check of bRunning.
        if (g_equipCom) g_equipCom->letGo();
        if (g_trackerCom) g_trackerCom->letGo();
    }
    g_equipCom.reset();
    g_trackerCom.reset();
}

void replaceThreads() {
    bool stopped = true;
    if (!g_bLoopStopped) stopped = stopHandshake();
    freeThreads(stopped);
    createThreads();
}

void equipComExecute() {
    ERGOLINK_LOG(kCoreUnit, "starting communication loop");
    const int code = g_ComStuff.nDeviceType;
    if (isHostPushedCode(code)) {
        // The host stores the statistics itself.
        g_bLoopStopped = true;
        return;
    }
    const DeviceModule* module = findModule(code);
    if (module && module->loop) {
        module->loop();
        if (module->genericLoopAfter) runGenericLoop(code);
    } else {
        runGenericLoop(code);
    }
    g_bLoopStopped = true;
}

void trackerComExecute() {
    mv2::Clock& clock = libraryClock();
    const TrackerServices& tracker = optionalServices().tracker;
    // Without a tracker there is nothing to read: sleep until the session ends
    // instead of waking a hundred times a second for nothing.
    if (!g_ComStuff.bTrackerEnabled || !tracker.readAngles) {
        std::unique_lock<std::mutex> guard(g_trackerLock);
        while (g_ComStuff.bRunning) g_trackerWake.wait_for(guard, kIdleTrackerCheck);
        return;
    }
    while (g_ComStuff.bRunning) {
        tracker.readAngles(g_ComStuff.trackerPrivate);
        clock.sleepMs(10);
    }
}

}  // namespace ergolink
