#pragma once

// A session of the library against simulated USB HID devices: the simulated transport
// installed, a paced library clock that the devices' waits follow too, the library set
// up on a fresh data folder before each test and stopped and shut down after it.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "platform/hid/simulated_hid.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ergolink::testing {

class HidSession : public ::testing::Test {
protected:
    void SetUp() override {
        setLibraryClock(&clock);
        const std::string folder = root.path().string() + "/";
        InitErgolink(nullptr, folder.c_str());
        ComStuffSetWheelCir(2096.0f);
        ComStuffSetBodyWeight(150, false);
    }
    void TearDown() override {
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    std::string debugLog() const {
        std::ifstream in(root.path() / "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool logHas(const std::string& text) const { return debugLog().find(text) != std::string::npos; }

    mv2::testing::TempDataRoot root;
    mv2::testing::PacedClock clock{10000};
    mv2::hid::ScopedSimulatedTransport hid{&clock};
};

}  // namespace ergolink::testing
