/*
 * Times alternating key events to get skating speed and cadence. SkateKeyDown, on the host's
 * thread, matches an event against the two learned pairs in the live record and sets button 240 or
 * 241. SkateLoop reads the button on each pass and lets SkateStrides turn the gap since the last
 * stride into values for StoreStats. SkateStart has to come before the loop, which runs only while
 * bRunning is set.
 */
#include "Ergolink/devices/skate/skate_sensor.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/stats_store.h"

namespace ergolink {

namespace {

constexpr const char* kSkateUnit = "Skate";
constexpr int kStrideNoDataMs = 4000;

// The learned events in the record: key A, flag A, key B, flag B (0 = none).
int* learned() { return g_ComStuff.skatePrivate; }

void forgetKeys() {
    for (int i = 0; i < 4; ++i) learned()[i] = 0;
}

bool isEvent(int slot, int key, int down) { return learned()[slot] == key && learned()[slot + 1] == down; }
// Only a pair with both values at 0 is free, so a real key learned with flag 0 still holds its
// slot.
bool unlearned(int slot) { return learned()[slot] == 0 && learned()[slot + 1] == 0; }

}  // namespace

// Learned events are tested before free slots, so a repeat of event A cannot fill B's slot as
// well. Key and flag are compared as a pair, so one key with two different flags can serve as both
// events.
void SkateKeyDown(int key, int down) {
    if (isEvent(0, key, down)) {
        HLDXSetButton(kSkateStrideA, 0);
    } else if (isEvent(2, key, down)) {
        HLDXSetButton(kSkateStrideB, 0);
    } else if (unlearned(0)) {
        learned()[0] = key;
        learned()[1] = down;
        HLDXSetButton(kSkateStrideA, 0);
    } else if (unlearned(2)) {
        learned()[2] = key;
        learned()[3] = down;
        HLDXSetButton(kSkateStrideB, 0);
    }
    // A third event is no foot of this skater.
}

std::optional<SkateStrides::Values> SkateStrides::pass(uint32_t now, uint8_t button, uint32_t noDataMs) {
    // A button equal to the last one is ignored, so one that still stands from an earlier pass is
    // not counted twice.
    if (button == 0 || button == lastButton_) return std::nullopt;
    const uint32_t dt = now - lastMs_;
    lastButton_ = button;
    lastMs_ = now;
    if (dt == 0) return std::nullopt;
    Values v;
    // A gap of 500 ms gives a speed of about 17.9. A gap that reaches the silence time leaves the
    // speed at 0 and the history as it was.
    if (dt < noDataMs) {
        const float sample = 8932.0f / static_cast<float>(dt);
        if (filled_ < 3) {
            // The first three strides count as they are.
            history_[filled_++] = sample;
            v.speed = sample;
        } else {
            history_[0] = history_[1];
            history_[1] = history_[2];
            history_[2] = sample;
            v.speed = (history_[0] + history_[1] + history_[2]) * 0.333f;
        }
    }
    // Two strides make one cycle, hence half of 60000 ms: a 500 ms gap gives a cadence of 60.
    v.cadence = static_cast<int>(30000 / dt);
    v.gear = button == kSkateStrideA ? 998 : 999;
    return v;
}

int SkateOpen() {
    LogDeviceInUse(kSkateUnit);
    g_ComStuff.nPollMs = 10;
    g_ComStuff.bHasPower = false;
    g_ComStuff.bHasHR = false;
    g_ComStuff.bHasCadence = true;
    g_ComStuff.bButtonEvent = false;
    g_ComStuff.nNoDataTimeoutMs = kStrideNoDataMs;
    forgetKeys();
    return 0;
}

int SkateTest(int /*open*/) {
    forgetKeys();
    return HLDXOpenPort();
}

int SkateStart() {
    forgetKeys();
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void SkateLoop() {
    mv2::Clock& clock = libraryClock();
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = clock.milliseconds();
    SkateStrides strides(g_ComStuff.dwNow);
    int heartRate = 0;
    const auto noData = static_cast<uint32_t>(g_ComStuff.nNoDataTimeoutMs);
    while (g_ComStuff.bRunning) {
        const int turn = beginPass(heartRate);
        if (const auto stride = strides.pass(g_ComStuff.dwNow, HLDXGetButton(0), noData)) {
            StoreStats(stride->speed, stride->cadence, heartRate, 0, turn, stride->gear);
        } else if (strides.quiet(g_ComStuff.dwNow, noData)) {
            StoreStats(0.0f, 0, heartRate, 0, turn, 0);
        }
        clock.sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }
    g_ComStuff.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kSkateModule = [] {
    DeviceModule module;
    module.name = "skate stride sensor";
    module.open = &SkateOpen;
    module.test = &SkateTest;
    module.start = &SkateStart;
    module.loop = &SkateLoop;
    return module;
}();

}  // namespace ergolink
