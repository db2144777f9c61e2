/*
 * Publishes device readings into the main record or a hub bike's entry, and maintains the rings of
 * recent samples. Both store functions share one template and hold g_csStats while it runs, so a
 * reader under the same lock sees a complete set. The ring functions take no lock themselves.
 */
#include "Ergolink/core/stats_store.h"

#include "Ergolink/core/live_record.h"

#include <algorithm>
#include <cstring>

namespace ergolink {

namespace {

template <class Record>
void storeInto(Record& record, float speed, int cadence, int heartRate, int watts, int turn, int gear) {
    // A NaN speed fails this comparison too, so the previous speed stays.
    if (speed >= 0) record.fSpeed = speed;
    if (cadence >= 0) record.nCadence = cadence;
    if (heartRate >= 0) record.nHR = heartRate;
    if (watts >= 0) record.nWatts = watts;
    if (turn > kTurnNotMeasured) record.nTurn = turn;
    if (gear >= 0) record.nGear = gear;
    // Set even when every argument was a sentinel and no value changed.
    record.bNewData = true;
}

template <class T>
void pushInto(T (&ring)[kRingSize], T sample) {
    // Pushing 70 into a cleared ring makes all ten entries 70; pushing 80 next leaves nine 70s and
    // a final 80.
    for (T& entry : ring) {
        if (entry == T(-1)) entry = sample;
    }
    std::copy(ring + 1, ring + kRingSize, ring);
    ring[kRingSize - 1] = sample;
}

}  // namespace

void StoreStats(float speed, int cadence, int heartRate, int watts, int turn, int gear) {
    std::lock_guard<std::mutex> guard(g_csStats);
    storeInto(g_ComStuff, speed, cadence, heartRate, watts, turn, gear);
}

void StoreMultiStats(int bike, float speed, int cadence, int heartRate, int watts, int turn, int gear) {
    if (bike == 0) {
        // Called before the guard below, because StoreStats locks g_csStats itself and a
        // std::mutex must not be locked twice by one thread.
        StoreStats(speed, cadence, heartRate, watts, turn, gear);
        return;
    }
    if (!isHubBike(bike)) return;
    std::lock_guard<std::mutex> guard(g_csStats);
    storeInto(g_MultiComStuff[bike], speed, cadence, heartRate, watts, turn, gear);
}

void StoreFirstBeatData(const int values[kFirstBeatValues]) {
    std::lock_guard<std::mutex> guard(g_csStats);
    std::memcpy(g_ComStuff.FirstBeatData, values, sizeof g_ComStuff.FirstBeatData);
}

void clearSampleRings() {
    std::fill(std::begin(g_nLast10HRs), std::end(g_nLast10HRs), -1);
    std::fill(std::begin(g_fLast10Speeds), std::end(g_fLast10Speeds), -1.0f);
    std::fill(std::begin(g_nLast10Cadences), std::end(g_nLast10Cadences), -1);
    std::fill(std::begin(g_nLast10Watts), std::end(g_nLast10Watts), -1);
}

void pushSample(int (&ring)[kRingSize], int sample) { pushInto(ring, sample); }
void pushSample(float (&ring)[kRingSize], float sample) { pushInto(ring, sample); }

}  // namespace ergolink
