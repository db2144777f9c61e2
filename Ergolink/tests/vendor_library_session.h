#pragma once

// A session of the library with a machine behind a vendor library: the stand-ins of
// testing/vendorlibs found through MV2_LIBRARY_PATH (a test may point it elsewhere,
// at a folder without the library), a paced library clock, and the library set up on
// a fresh data folder before each test and stopped and shut down after it.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"
#include "testing/vendorlibs/standin_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace ergolink::testing {

class VendorLibrarySession : public ::testing::Test {
protected:
    void SetUp() override {
        useLibraries(MV2_VENDOR_STANDINS);
        setLibraryClock(&clock);
        const std::string folder = root.path().string() + "/";
        InitErgolink(nullptr, folder.c_str());
        ComStuffSetWheelCir(2096.0f);
        ComStuffSetBodyWeight(150, false);
        ComStuffSetTurnMultiplier(1.0f);
        HLDXSetCourseIsLoaded(true);
    }
    void TearDown() override {
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
        unsetenv("MV2_LIBRARY_PATH");
    }
    // Where the vendor libraries are looked for.
    void useLibraries(const std::string& folder) { setenv("MV2_LIBRARY_PATH", folder.c_str(), 1); }
    // A folder that holds none of them.
    void useNoLibraries() { useLibraries((root.path() / "no-libraries").string()); }

    int connect(int code, int sport = 0) {
        ComStuffSetSport(sport);
        ComStuffSetDeviceID(code);
        return MovantrisComStart(true, true);
    }
    std::string debugLog() const {
        std::ifstream in(root.path() / "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool logHas(const std::string& text) const { return debugLog().find(text) != std::string::npos; }
    // Lets the polling loop run for a while of the library's time.
    void ride(uint32_t ms) {
        const uint32_t from = clock.milliseconds();
        ASSERT_TRUE(mv2::testing::eventually([&] { return clock.milliseconds() - from > ms; }));
    }

    mv2::testing::TempDataRoot root;
    mv2::testing::PacedClock clock{10000};
};

}  // namespace ergolink::testing
