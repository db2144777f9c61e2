#include "Ergolink/devices/host/external_stats.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/catalogue.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/stats_store.h"

#include <cmath>

namespace ergolink {

namespace {

// 99: the host pushes cadence and gear; the library models the bicycle.
constexpr int kModelledBike = 99;
// 199: speed only; 399: speed, cadence and power; 499: speed and cadence.
constexpr int kSpeedOnly = 199;
constexpr int kSpeedCadencePower = 399;
constexpr int kSpeedCadence = 499;

}  // namespace

const DeviceModule kExternalStatsModule = [] {
    DeviceModule module;
    module.name = "host-pushed statistics";
    module.open = &ExternalStatsOpen;
    module.closeKind = ModuleClose::Nothing;
    return module;
}();

int ExternalStatsOpen() {
    const int code = g_ComStuff.nDeviceType;
    g_ComStuff.nPollMs = 50;
    g_ComStuff.bHasHR = true;
    g_ComStuff.bHasPower = code == kModelledBike || code == kSpeedCadencePower;
    g_ComStuff.bHasCadence = code == kModelledBike || code == kSpeedCadencePower || code == kSpeedCadence;
    g_ComStuff.bButtonEvent = code == kModelledBike;
    return 0;
}

void ExternalStatsApply() {
    float speed;
    int cadence, heartRate, watts, gear, previousWatts;
    {
        std::lock_guard<std::mutex> guard(g_csStats);
        speed = g_ComStuff.fSpeed;
        cadence = g_ComStuff.nCadence;
        heartRate = g_ComStuff.nHR;
        watts = g_ComStuff.nWatts;
        gear = g_ComStuff.nGear;
        previousWatts = g_ComStuff.nWatts;
    }
    switch (g_ComStuff.nDeviceType) {
        case kModelledBike:
            speed = SpeedFromCadence(cadence, gear);
            watts = WattsFromSpeed(speed, HLDXGetGradeValue(0), previousWatts, g_ComStuff.dwElapsedMs, 20);
            break;
        case kSpeedOnly:
            cadence = 0;
            watts = 0;
            gear = 0;
            break;
        case kSpeedCadencePower: gear = 0; break;
        case kSpeedCadence:
            watts = 0;
            gear = 0;
            break;
        default: return;
    }
    StoreStats(speed, cadence, heartRate, watts, 0, gear);
}

}  // namespace ergolink

using namespace ergolink;

void ProcessExternalEquipStats(float speed, int cadence, int heartRate, int watts, int turn, int gear) {
    if (!isHostPushedCode(g_ComStuff.nDeviceType)) return;
    {
        // The pushed values land in the record first (under the statistics
        // lock: the host may push from any thread), then the module derives
        // and stores the set.
        std::lock_guard<std::mutex> guard(g_csStats);
        // A speed that is no number keeps the last one.
        if (std::isfinite(speed)) g_ComStuff.fSpeed = speed;
        g_ComStuff.nCadence = cadence;
        g_ComStuff.nHR = heartRate;
        g_ComStuff.nWatts = watts;
        g_ComStuff.nTurn = turn;
        g_ComStuff.nGear = gear;
    }
    ExternalStatsApply();
}
