// The host's getters and setters of the live statistics. Bike 0 is the main
// record; 1..31 the hub table. An index outside that range reads 0 and writes
// nothing: the table has 32 entries and a bad index must not reach past it.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"

#include <cmath>
#include <cstring>

using namespace ergolink;

namespace {

// Reads one statistic of a bike under g_csStats.
template <class T, class MainField, class HubField>
T readStat(int bike, MainField mainField, HubField hubField) {
    if (!isValidBike(bike)) return T{};
    std::lock_guard<std::mutex> guard(g_csStats);
    return bike == 0 ? static_cast<T>(g_ComStuff.*mainField) : static_cast<T>(g_MultiComStuff[bike].*hubField);
}

template <class T, class MainField, class HubField>
void writeStat(int bike, T value, MainField mainField, HubField hubField) {
    if (!isValidBike(bike)) return;
    std::lock_guard<std::mutex> guard(g_csStats);
    if (bike == 0) {
        g_ComStuff.*mainField = value;
    } else {
        g_MultiComStuff[bike].*hubField = value;
    }
}

}  // namespace

float HLDXGetSpeed(int bike) { return readStat<float>(bike, &ComStuff::fSpeed, &MultiComStuff::fSpeed); }

void HLDXSetSpeed(float speed, int bike) {
    if (!std::isfinite(speed)) return;
    writeStat(bike, speed, &ComStuff::fSpeed, &MultiComStuff::fSpeed);
}

int HLDXGetCadence(int bike) { return readStat<int>(bike, &ComStuff::nCadence, &MultiComStuff::nCadence); }

int HLDXGetHR(int bike) { return readStat<int>(bike, &ComStuff::nHR, &MultiComStuff::nHR); }

int HLDXGetWatts(int bike) { return readStat<int>(bike, &ComStuff::nWatts, &MultiComStuff::nWatts); }

int HLDXGetTurn(int bike) { return readStat<int>(bike, &ComStuff::nTurn, &MultiComStuff::nTurn); }

void HLDXSetTurn(int turn, int /*ignored*/) {
    std::lock_guard<std::mutex> guard(g_csStats);
    g_ComStuff.nTurn = turn;
}

int HLDXGetGear(int bike) { return readStat<int>(bike, &ComStuff::nGear, &MultiComStuff::nGear); }

int HLDXSetGear(int gear, int bike) {
    writeStat(bike, gear, &ComStuff::nGear, &MultiComStuff::nGear);
    return gear;
}

int HLDXGetButton(int bike) { return readStat<int>(bike, &ComStuff::byButton, &MultiComStuff::byButton); }

void HLDXSetButton(uint8_t value, int bike) { writeStat(bike, value, &ComStuff::byButton, &MultiComStuff::byButton); }

int HLDXGetNewDataFlag() {
    std::lock_guard<std::mutex> guard(g_csStats);
    return g_ComStuff.bNewData ? 1 : 0;
}

void HLDXSetGradeValue(float grade, int bike) {
    // A grade that is no number keeps the last good one.
    if (!isValidBike(bike) || !std::isfinite(grade)) return;
    std::lock_guard<std::mutex> guard(g_csGrade);
    if (bike == 0) {
        g_ComStuff.fGrade = grade;
    } else {
        g_MultiComStuff[bike].fGrade = grade;
    }
}

float HLDXGetGradeValue(int bike) {
    if (!isValidBike(bike)) return 0.0f;
    std::lock_guard<std::mutex> guard(g_csGrade);
    return bike == 0 ? g_ComStuff.fGrade : g_MultiComStuff[bike].fGrade;
}

void HLDXSetLeadRiderDist(unsigned distance) {
    std::lock_guard<std::mutex> guard(g_csStats);
    g_ComStuff.nLeadRiderDist = static_cast<int>(distance);
}

int HLDXGetPowerRatio() { return g_ComStuff.nPowerRatio; }

int HLDXGetPedalingEfficiency() { return g_ComStuff.nPedalingEfficiency; }

int HLDXGetUserPosition() { return g_ComStuff.nUserPosition; }

int HLDXGetFirstBeatData(int32_t* values) {
    if (!g_ComStuff.bFirstbeat || !values) return 0;
    std::lock_guard<std::mutex> guard(g_csStats);
    std::memcpy(values, g_ComStuff.FirstBeatData, sizeof g_ComStuff.FirstBeatData);
    return 1;
}

void HLDXSetCourseIsLoaded(bool loaded) { g_ComStuff.bCourseLoaded = loaded; }

// Both used to hand back unrelated fields of the record (the rider's age and
// maximum heart rate); the main record's power is what their names promise.
int HLDXGetSmoothedWatts(int /*ignored*/) {
    std::lock_guard<std::mutex> guard(g_csStats);
    return g_ComStuff.nWatts;
}

int HLDXGetNoFeedbackLoopDebugWatts(int bike) {
    return readStat<int>(bike, &ComStuff::nWatts, &MultiComStuff::nDebugWatts);
}
