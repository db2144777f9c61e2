// Sessions with the wheel-pulse speed sensor: a simulated sensor sends one
// character per wheel revolution.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/fake_joystick.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/pty_machine.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

class WheelPulseSensor : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        clock.watch(sensor);
        setLibraryClock(&clock);
        ports.assign(1, sensor.devicePath());
        prefix = tempRoot.path().string() + "/";
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 9));  // "Computrainer 'Anytrainer'"
        ComStuffSetCOMPort(1);
        ComStuffSetWheelCir(2096.0f);
    }
    void TearDown() override {
        clock.release();
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    // Sends revolutions `periodMs` apart on the session's clock, each a burst of
    // `chars` characters; returns the speeds seen two passes after each one. The
    // clock is held at each of those times, and stays held at the last.
    std::vector<float> revolutions(int count, uint32_t periodMs, int chars) {
        std::vector<float> speeds;
        uint64_t due = clock.milliseconds();
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(clock.runTo(due));
            sensor.send(std::string(size_t(chars), 'x'));
            const uint32_t sentAt = clock.milliseconds();
            EXPECT_TRUE(clock.runTo(sentAt + 60));
            speeds.push_back(HLDXGetSpeed(0));
            due = sentAt + periodMs;
        }
        return speeds;
    }

    mv2::testing::PacedClock clock{10000};
    mv2::testing::PtyMachine sensor{&clock};
    fakes::FakeJoystick stick;
    mv2::testing::ComPortMap ports;
    std::string prefix;
};

TEST_F(WheelPulseSensor, RevolutionsGiveTheSpeedAndABurstIsOneRevolution) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    // 2096 x 2.233 / 300 = 15.60 mph; the pulse is timed by the pass that sees
    // it, so one pass of 30 ms either way.
    const std::vector<float> speeds = revolutions(4, 300, 5);
    for (size_t i = 1; i < speeds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(speeds[i], 2096.0f * 2.233f / 360.0f);
        EXPECT_LT(speeds[i], 2096.0f * 2.233f / 240.0f) << "five characters are one revolution";
    }
}

TEST_F(WheelPulseSensor, NoRevolutionForTheWheelsTimeOutIsSpeedZero) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    revolutions(2, 1000, 1);
    ASSERT_GT(HLDXGetSpeed(0), 4.0f);
    ASSERT_TRUE(clock.runTo(clock.milliseconds() + 4000));
    EXPECT_GT(HLDXGetSpeed(0), 4.0f) << "a revolution counts for 2096 x 2.3 = 4820 ms";
    clock.release();
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the wheel sensor"); }));
    // A revolution after that long is the first of a new ride, not a slow one.
    revolutions(1, 0, 1);
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
}

}  // namespace
