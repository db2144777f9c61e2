/*
 * Binds the pod kit at run time and forwards belt and interval requests to it. load must succeed
 * first; without an open monitor the requests return null or 0 and never reach the function
 * pointers.
 */
#include "Ergolink/heartrate/suunto_pod.h"

namespace mv2::heartrate {

bool SuuntoPod::load() {
    // Loading again first closes a monitor that is still open, so its handle is not lost.
    unload();
    error_.clear();
    if (!library_.open(name_, {"PODMONITOR_Open", "PODMONITOR_Close", "PODMONITOR_GetHrBelt", "HRBELT_GetId",
                               "HRBELT_GetHr", "HRBELT_StartCollecting", "HRBELT_StopCollecting", "HRBELT_GetIbi"})) {
        error_ = library_.error();
        return false;
    }
    close_ = library_.function<MonitorFn>("PODMONITOR_Close");
    getBelt_ = library_.function<BeltFn>("PODMONITOR_GetHrBelt");
    startCollecting_ = library_.function<MonitorFn>("HRBELT_StartCollecting");
    getIbi_ = library_.function<IntervalFn>("HRBELT_GetIbi");
    monitor_ = library_.function<OpenFn>("PODMONITOR_Open")();
    if (!monitor_) {
        error_ = "the heart-rate monitor did not open";
        library_.close();
        return false;
    }
    return true;
}

void SuuntoPod::unload() {
    // The monitor must close before the library does, because close_ points into the library.
    // Clearing the pointers leaves none into unloaded code.
    if (monitor_ && close_) close_(monitor_);
    monitor_ = nullptr;
    close_ = nullptr;
    getBelt_ = nullptr;
    startCollecting_ = nullptr;
    getIbi_ = nullptr;
    library_.close();
}

PodHandle SuuntoPod::nextBelt() { return monitor_ ? getBelt_(monitor_) : nullptr; }

void SuuntoPod::startCollecting(PodHandle belt) {
    if (monitor_ && belt) startCollecting_(belt);
}

int SuuntoPod::nextInterval(PodHandle belt) { return monitor_ && belt ? getIbi_(belt) : 0; }

}  // namespace mv2::heartrate
