// A stand-in for the heart-rate pod kit, built from what the equipment library expects
// of it: a monitor that finds belts, belts that collect beat intervals. Tests steer it
// through the FakePod_ functions, bound by name from the same loaded copy.
#include "platform/base/export.h"

#include <deque>
#include <mutex>
#include <vector>

namespace {

struct Belt {
    int id = 0;
    bool collecting = false;
    std::deque<int> intervals;
};

struct Pod {
    bool openFails = false;
    int monitorsOpen = 0;
    int beltsFound = 0;  // belts announced so far
    int beltsPresent = 0;
    std::vector<Belt> belts = std::vector<Belt>(4);
} pod;

int monitorToken;
// The analysis polls from the equipment thread while a test steers and inspects.
std::mutex podLock;

Belt* asBelt(void* handle) {
    for (auto& b : pod.belts)
        if (&b == handle) return &b;
    return nullptr;
}

}  // namespace

MV2_EXPORT void* PODMONITOR_Open() {
    std::lock_guard lock(podLock);
    if (pod.openFails) return nullptr;
    ++pod.monitorsOpen;
    return &monitorToken;
}

MV2_EXPORT void PODMONITOR_Close(void* monitor) {
    std::lock_guard lock(podLock);
    if (monitor == &monitorToken) --pod.monitorsOpen;
}

MV2_EXPORT void* PODMONITOR_GetHrBelt(void* monitor) {
    std::lock_guard lock(podLock);
    if (monitor != &monitorToken || pod.beltsFound >= pod.beltsPresent) return nullptr;
    return &pod.belts[pod.beltsFound++];
}

MV2_EXPORT int HRBELT_GetId(void* belt) {
    std::lock_guard lock(podLock);
    return asBelt(belt) ? asBelt(belt)->id : 0;
}
MV2_EXPORT int HRBELT_GetHr(void*) { return 0; }

MV2_EXPORT void HRBELT_StartCollecting(void* belt) {
    std::lock_guard lock(podLock);
    if (Belt* b = asBelt(belt)) b->collecting = true;
}

MV2_EXPORT void HRBELT_StopCollecting(void* belt) {
    std::lock_guard lock(podLock);
    if (Belt* b = asBelt(belt)) b->collecting = false;
}

#ifndef FAKE_POD_WITHOUT_GETIBI
MV2_EXPORT int HRBELT_GetIbi(void* belt) {
    std::lock_guard lock(podLock);
    Belt* b = asBelt(belt);
    if (!b || !b->collecting || b->intervals.empty()) return 0;
    int ms = b->intervals.front();
    b->intervals.pop_front();
    return ms;
}
#endif

MV2_EXPORT void FakePod_Reset(bool openFails, int beltsPresent) {
    std::lock_guard lock(podLock);
    pod = Pod{};
    pod.openFails = openFails;
    pod.beltsPresent = beltsPresent;
    for (int i = 0; i < int(pod.belts.size()); ++i) pod.belts[i].id = 100 + i;
}

MV2_EXPORT void FakePod_SetBeltsPresent(int beltsPresent) { pod.beltsPresent = beltsPresent; }

MV2_EXPORT void FakePod_Push(int belt, int ms) { pod.belts[belt].intervals.push_back(ms); }

MV2_EXPORT int FakePod_MonitorsOpen() { return pod.monitorsOpen; }

MV2_EXPORT bool FakePod_Collecting(int belt) { return pod.belts[belt].collecting; }

MV2_EXPORT int FakePod_Pending(int belt) { return int(pod.belts[belt].intervals.size()); }
