#pragma once

// A test's hold on a stand-in vendor library (testing/vendorlibs): the same file that
// the library under test loads from MV2_VENDOR_STANDINS, so both see one copy of its
// state, and its steering functions bound by name.

#include "platform/dynlib/dynlib.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mv2::testing {

class StandinLibrary {
public:
    // `file` is the library's file name in the stand-ins' folder ("libTacxUSB.so").
    explicit StandinLibrary(const std::string& file) {
        const std::string path = std::string(MV2_VENDOR_STANDINS) + "/" + file;
        EXPECT_TRUE(lib_.open(path)) << lib_.error();
    }
    // A function of the stand-in; a missing one ends the test with its name.
    template <class F>
    F fn(const char* name) const {
        F f = lib_.function<F>(name);
        if (!f) throw std::runtime_error(std::string("the stand-in lacks ") + name);
        return f;
    }

private:
    DynLib lib_;
};

}  // namespace mv2::testing
