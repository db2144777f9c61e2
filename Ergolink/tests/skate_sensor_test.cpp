/*
 * Tests how two alternating events become strides: SkateStrides alone with times given by hand,
 * and then a whole session driven by key presses. In the session a key goes into a headless window
 * system, the window procedure passes it to ComStuffSetKeyDownEvent, that sets the button, and the
 * library's next pass turns the change of button into speed, cadence and gear. A paced clock that
 * waitMs() holds fixes the time between two keys; it is released again before a stride's result is
 * awaited.
 */
#include "Ergolink/devices/skate/skate_sensor.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/fake_joystick.h"
#include "platform/window/messages.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_api.h"
#include "platform/window/window_system.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

TEST(SkateStrides, TimeBetweenStridesGivesSpeedAndCadence) {
    // Speed is 8932 / dt and cadence 30000 / dt cut to a whole number: 500 ms gives 17.864 and 60,
    // 3999 ms gives 7.5 and so 7. From the 4000 ms time-out on the speed is 0, while the cadence
    // is still reported.
    const struct {
        uint32_t dt;
        float speed;
        int cadence;
    } cases[] = {
        {500, 17.864f, 60}, {4000, 0.0f, 7}, {5000, 0.0f, 6}, {1, 8932.0f, 30000}, {3999, 2.2336f, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        SkateStrides strides(1000);
        const auto v = strides.pass(1000 + c.dt, kSkateStrideA, 4000);
        ASSERT_TRUE(v);
        EXPECT_NEAR(v->speed, c.speed, 1e-3f);
        EXPECT_EQ(v->cadence, c.cadence);
        EXPECT_EQ(v->gear, 998);
    }
}

TEST(SkateStrides, ZeroTimeSameEventAndSmoothing) {
    SkateStrides strides(1000);
    EXPECT_FALSE(strides.pass(1000, kSkateStrideA, 4000)) << "a stride at the start time has no time to divide by";
    // The call before gave no values but did record event A, so A again is not a change; neither
    // is 0 in the next call.
    EXPECT_FALSE(strides.pass(1500, kSkateStrideA, 4000)) << "the same event again is no stride";
    EXPECT_FALSE(strides.pass(1600, 0, 4000));
    // Strides 500, 250, 500 and 1000 ms apart: the fourth is smoothed over three.
    uint32_t now = 1000;
    const float samples[] = {8932.0f / 500, 8932.0f / 250, 8932.0f / 500};
    uint8_t button = kSkateStrideB;
    for (uint32_t dt : {500u, 250u, 500u}) {
        now += dt;
        const auto v = strides.pass(now, button, 4000);
        ASSERT_TRUE(v);
        EXPECT_NEAR(v->speed, 8932.0f / dt, 1e-3f) << "the first three count as they are";
        button = button == kSkateStrideA ? kSkateStrideB : kSkateStrideA;
    }
    const auto fourth = strides.pass(now + 1000, button, 4000);
    ASSERT_TRUE(fourth);
    // The mean is of this speed and the two before it: (35.728 + 17.864 + 8.932) x 0.333 = 20.82.
    // The first sample has dropped out.
    EXPECT_NEAR(fourth->speed, (samples[1] + samples[2] + 8932.0f / 1000) * 0.333f, 1e-3f);
    EXPECT_EQ(fourth->gear, 998) << "event A marks 998";
    EXPECT_TRUE(strides.quiet(now + 1000 + 4001, 4000));
}

// The host's window forwards its key messages as the engine does; the skate
// learns its two events from them.
class SkateSession : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        setLibraryClock(&clock);
        InitErgolink(nullptr, (tempRoot.path().string() + "/").c_str());
        ComStuffSetSport(1);
        ComStuffSetDeviceID(GetEquipmentID(1, 13));
        mv2::window::registerClass({"RideWindow", &rideWindow, 0});
        mv2::window::CreateWindowParams params;
        params.className = "RideWindow";
        window = mv2::window::createWindow(params);
    }
    void TearDown() override {
        // A held clock would keep the passes waiting, and the stop waiting for them, so it is
        // released first.
        clock.release();
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    static mv2::window::LRESULT rideWindow(mv2::window::HWND hwnd, mv2::window::UINT message,
                                           mv2::window::WPARAM wParam, mv2::window::LPARAM lParam) {
        if (message == mv2::window::WM_KEYDOWN || message == mv2::window::WM_KEYUP) {
            ComStuffSetKeyDownEvent(static_cast<int>(wParam), message == mv2::window::WM_KEYDOWN ? 1 : 0);
            return 0;
        }
        return mv2::window::defWindowProc(hwnd, message, wParam, lParam);
    }
    // A key of the user's keyboard (an SDL scancode), pressed or released, and
    // the messages it makes dispatched.
    void key(int scancode, bool down) {
        system.feedInput(window, mv2::window::InputEvent::key(scancode, down));
        mv2::window::Msg msg;
        // Empties the queue. Dispatching calls the window procedure directly, so the button is
        // already set when key() returns.
        while (mv2::window::peekMessage(msg, nullptr, 0, 0, mv2::window::PM_REMOVE)) {
            mv2::window::dispatchMessage(msg);
        }
    }
    // Lets the clock run for `ms` and holds it there, so that a key comes at that time
    // however late the test's thread runs; release() lets the passes go on.
    void waitMs(uint32_t ms) { ASSERT_TRUE(clock.runTo(clock.milliseconds() + ms)); }

    static constexpr int kScancodeA = 4, kScancodeL = 15;
    mv2::testing::PacedClock clock{1000};
    fakes::FakeJoystick stick;
    // Takes the clock, so it must be declared after it: members are constructed in the order of
    // their declaration.
    mv2::window::WindowSystem system{mv2::window::WindowSystem::Mode::Headless, clock};
    mv2::window::HWND window = nullptr;
};

TEST_F(SkateSession, KeyPressAndReleaseOfTheWindowAreTheTwoFeet) {
    ASSERT_EQ(g_ComStuff.nDeviceType, kSkateCode);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle) << "no port of its own";
    waitMs(50);
    key(kScancodeA, true);  // event A: the press
    EXPECT_EQ(HLDXGetButton(0), kSkateStrideA);
    waitMs(500);
    key(kScancodeA, false);  // event B: its release
    EXPECT_EQ(HLDXGetButton(0), kSkateStrideB);
    clock.release();
    ASSERT_TRUE(eventually([] { return HLDXGetGear(0) == 999; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 17.86f, 0.5f);
    EXPECT_NEAR(HLDXGetCadence(0), 60, 2);
    // Both places were taken by the press and the release of A, so the button stays at event B.
    key(kScancodeL, true);  // a third event is no foot
    EXPECT_EQ(HLDXGetButton(0), kSkateStrideB);
    waitMs(500);
    key(kScancodeA, true);
    clock.release();
    ASSERT_TRUE(eventually([] { return HLDXGetGear(0) == 998; }));
    // Standing still: after four seconds without a stride the rider stops.
    waitMs(4100);
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetCadence(0) == 0 && HLDXGetGear(0) == 0; }));
}

TEST_F(SkateSession, KeysReachOnlyTheSkate) {
    ComStuffSetDeviceID(0);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // Clears the button first, so that the 0 below shows that the key was ignored.
    HLDXSetButton(0, 0);
    key(kScancodeA, true);
    EXPECT_EQ(HLDXGetButton(0), 0);
}

}  // namespace
