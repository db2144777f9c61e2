#pragma once

#include "platform/dynlib/dynlib.h"

#include <string>

namespace mv2::heartrate {

// Handles of the pod kit: a monitor and the belts it finds. Null means none.
using PodHandle = void*;

// The heart-rate pod kit, a vendor library loaded by name at run time. All eight of
// its functions must be there before the kit is used; five are called.
class SuuntoPod {
public:
    explicit SuuntoPod(std::string libraryName = "SuuntoPod") : name_(std::move(libraryName)) {}
    ~SuuntoPod() { unload(); }
    SuuntoPod(const SuuntoPod&) = delete;
    SuuntoPod& operator=(const SuuntoPod&) = delete;

    // Loads the kit and opens its monitor. False, with the reason in error(), when the
    // kit or one of its functions is missing or the monitor does not open; the kit is
    // then unloaded again.
    bool load();
    // Closes the monitor (when open) and unloads the kit.
    void unload();
    bool monitorOpen() const { return monitor_ != nullptr; }

    // The next belt the monitor has found since the last call, null when none.
    PodHandle nextBelt();
    void startCollecting(PodHandle belt);
    // The oldest collected beat interval of a belt in ms, 0 when none is pending.
    int nextInterval(PodHandle belt);

    const std::string& error() const { return error_; }
    const std::string& libraryName() const { return name_; }

private:
    using OpenFn = PodHandle (*)();
    using MonitorFn = void (*)(PodHandle);
    using BeltFn = PodHandle (*)(PodHandle);
    using IntervalFn = int (*)(PodHandle);

    std::string name_;
    DynLib library_;
    PodHandle monitor_ = nullptr;
    std::string error_;
    MonitorFn close_ = nullptr;
    BeltFn getBelt_ = nullptr;
    MonitorFn startCollecting_ = nullptr;
    IntervalFn getIbi_ = nullptr;
};

}  // namespace mv2::heartrate
