/*
 * Loads the fake pod library at run time and forwards steering calls to functions it looks up by
 * name. Construction also resets the pod, so a fixture holding this object starts with one belt
 * and a monitor that opens.
 */
#pragma once

#include "platform/dynlib/dynlib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace mv2::heartrate::testing {

// The fake pod kit's steering functions, bound from the copy the analysis loads.
class FakePodControl {
public:
    FakePodControl() {
        const char* dir = std::getenv("MV2_LIBRARY_PATH");
        // The null test comes first because a std::string must not be built from a null pointer.
        EXPECT_TRUE(dir && lib_.open(std::string(dir) + "/libSuuntoPod.so")) << lib_.error();
        reset(false, 1);
    }
    void reset(bool openFails, int belts) { call<void (*)(bool, int)>("FakePod_Reset")(openFails, belts); }
    void setBeltsPresent(int belts) { call<void (*)(int)>("FakePod_SetBeltsPresent")(belts); }
    void push(int belt, int ms, int count = 1) {
        for (int i = 0; i < count; ++i) call<void (*)(int, int)>("FakePod_Push")(belt, ms);
    }
    int monitorsOpen() { return call<int (*)()>("FakePod_MonitorsOpen")(); }
    bool collecting(int belt) { return call<bool (*)(int)>("FakePod_Collecting")(belt); }
    int pending(int belt) { return call<int (*)(int)>("FakePod_Pending")(belt); }

private:
    // F cannot be deduced, so callers spell out the signature; it has to match the export, since a
    // lookup by name checks no types.
    template <class F>
    F call(const char* name) {
        F f = lib_.function<F>(name);
        if (!f) throw std::runtime_error(std::string("fake pod lacks ") + name);
        return f;
    }
    DynLib lib_;
};

}  // namespace mv2::heartrate::testing
