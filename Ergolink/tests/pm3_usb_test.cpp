#include "Ergolink/devices/concept2/pm3_usb.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/vendor_library_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ergolink {
namespace {

using mv2::testing::eventually;

TEST(Pm3Values, PacesGiveSpeedAndPower) {
    struct Case {
        uint16_t pace;
        float speed;
        int watts;
    };
    // Seconds per kilometre; 70 s/km and less is no rower's pace.
    const Case cases[] = {{120, 18.64f, 1620}, {500, 4.47f, 22}, {0, 0, 0}, {1, 0, 0}, {70, 0, 0}};
    // Worked case: 120 s/km is 1000 / 120 = 8.33 m/s or 18.64 mph, and 2.8 / 0.12^3 = 1620.4 is
    // cut to 1620 W. At 500 s/km, 2.8 / 0.5^3 = 22.4 gives 22 W.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pace);
        const Pm3Motion m = pm3Motion(c.pace);
        EXPECT_NEAR(m.speed, c.speed, 0.005f);
        EXPECT_EQ(m.watts, c.watts);
    }
}

TEST(Pm3Values, AStrokeIsMarkedWhenItsDriveBegins) {
    // The function keeps the previous state in last, so the same variable must go through all the
    // calls. A mark of 999 comes only on the change into state 3: the repeated 3s give 0, and the
    // 3 after the 4 marks the next stroke.
    uint8_t last = 0;
    const uint8_t states[] = {1, 3, 3, 3, 4, 3};
    const int marks[] = {0, 999, 0, 0, 0, 999};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pm3StrokeMark(states[i], last), marks[i]) << i;
}

TEST(Pm3Values, AnswersAreReadAtTheirWordsAndRefusedWhenShort) {
    Pm3Reading r;
    // The command comes first, then the number of data words, then the data. The pace is sent low
    // byte first: 0x78 + 256 x 0x00 = 120.
    const uint32_t pace[] = {0xA6, 3, 0x78, 0x00, 0x21};
    ASSERT_TRUE(pm3ReadAnswer(Pm3Step::Pace, pace, 5, r));
    EXPECT_EQ(r.pace, 120);
    // The count of 7 covers the inner 0xA0, its own count of 5 and five time bytes, so the whole
    // answer needs 2 + 7 = 9 words. The last byte, 4, lands in workTime[4].
    const uint32_t work[] = {0x1A, 7, 0xA0, 5, 0, 1, 2, 3, 4};
    ASSERT_TRUE(pm3ReadAnswer(Pm3Step::WorkTime, work, 9, r));
    EXPECT_EQ(r.workTime[4], 4);
    EXPECT_FALSE(pm3ReadAnswer(Pm3Step::WorkTime, work, 8, r)) << "one word short";
    EXPECT_FALSE(pm3ReadAnswer(Pm3Step::Cadence, pace, 3, r));
    // Words are 32 bits wide but carry one byte each, so 0x1FF = 511 is out of range for a heart
    // rate.
    const uint32_t notAByte[] = {0xB0, 1, 0x1FF};
    EXPECT_FALSE(pm3ReadAnswer(Pm3Step::HeartRate, notAByte, 3, r));
    EXPECT_EQ(r.pace, 120) << "a refused answer changes nothing";
    EXPECT_EQ(pm3CommandWords(pm3CycleStep(1)), (std::vector<uint32_t>{0x1A, 0x01, 0xBF}));
    EXPECT_EQ(pm3CommandWords(pm3CycleStep(7)), (std::vector<uint32_t>{0xB0}));
}

class Pm3Session : public testing::VendorLibrarySession {
protected:
    void SetUp() override {
        VendorLibrarySession::SetUp();
        call<void (*)()>("PM3Sim_Reset")();
    }
    // F is the full function pointer type and must agree with the simulator's function, since the
    // compiler cannot check a signature against a name given as text.
    template <class F>
    F call(const char* name) {
        return monitor.fn<F>(name);
    }
    std::string calls() {
        char text[2048];
        call<void (*)(char*, int)>("PM3Sim_Calls")(text, sizeof text);
        return text;
    }
    void row(uint16_t pace, uint8_t stroke, uint16_t cadence, uint8_t heartRate) {
        call<void (*)(uint16_t, uint8_t, uint16_t, uint8_t)>("PM3Sim_SetRowing")(pace, stroke, cadence, heartRate);
    }
    void workTimeRunning(bool on) { call<void (*)(bool)>("PM3Sim_SetWorkTimeRunning")(on); }
    // Looks for the bridge among the files mapped into this process, which shows whether the
    // library is really loaded, whatever the driver's own state says.
    bool bridgeLoaded() {
        std::ifstream maps("/proc/self/maps");
        std::stringstream text;
        text << maps.rdbuf();
        return text.str().find("libCsafeBridge.so") != std::string::npos;
    }
    mv2::testing::StandinLibrary monitor{"libPM3DDICP.so"};
};

TEST_F(Pm3Session, UntilTheWorkTimeMovesOnlyTheHeartRateIsTaken) {
    row(120, 1, 24, 133);
    ASSERT_EQ(connect(302, 2), ERGOLINK_CONNECTED) << debugLog();
    EXPECT_EQ(calls(),
              "DDI_init\n"
              "DDI_discover Concept2 Performance Monitor 4 (PM4)\n"
              "CSAFE_init_protocol 100\n");
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 133; }));
    ride(500);
    // The monitor already offers a pace of 120 and a cadence of 24, yet these stay 0 as long as
    // its work time stands still.
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetWatts(0), 0);
    EXPECT_EQ(HLDXGetCadence(0), 0);

    workTimeRunning(true);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 1620; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 18.64f, 0.005f);
    EXPECT_EQ(HLDXGetCadence(0), 24);
    // The cycle asks for pace twice as often as for the cadence or the heart rate.
    const int paces = call<int (*)(uint32_t)>("PM3Sim_CommandCount")(0xA6);
    const int rates = call<int (*)(uint32_t)>("PM3Sim_CommandCount")(0xB0);
    // The two counts are read one after the other while the cycle goes on, so they need not match
    // exactly: with 10 heart rate commands, 18 to 22 pace commands pass.
    EXPECT_NEAR(paces, 2 * rates, 2);

    workTimeRunning(false);
    // Only the motion drops to 0 here. The heart rate does not depend on the work time and stays.
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0 && HLDXGetHR(0) == 133; })) << "a stopped clock stands";
}

TEST_F(Pm3Session, AMonitorFoundOnlyAsAPm3Connects) {
    // No PM4 and one PM3. The protocol start must directly follow the PM3 search in the log, which
    // shows that this search was the one that succeeded.
    call<void (*)(int, int)>("PM3Sim_SetMonitors")(0, 1);
    ASSERT_EQ(connect(302, 2), ERGOLINK_CONNECTED) << debugLog();
    EXPECT_NE(calls().find("DDI_discover Concept2 Performance Monitor 3 (PM3)\nCSAFE_init_protocol 100"),
              std::string::npos)
        << calls();
}

TEST_F(Pm3Session, FifteenFailuresInARowStandTheRowerAndRestartTheCycle) {
    row(120, 1, 24, 133);
    workTimeRunning(true);
    ASSERT_EQ(connect(302, 2), ERGOLINK_CONNECTED) << debugLog();
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 1620; }));
    // With -1 the commands go on failing until the count is set back to 0. Unlike a stopped clock,
    // this clears the heart rate too.
    call<void (*)(int, bool)>("PM3Sim_FailCommands")(-1, false);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0 && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return logHas("No answer from the Concept2 monitor"); })) << debugLog();
    // Empty answers count as none.
    call<void (*)(int, bool)>("PM3Sim_FailCommands")(-1, true);
    ride(3000);
    EXPECT_EQ(HLDXGetWatts(0), 0);
    call<void (*)(int, bool)>("PM3Sim_FailCommands")(0, false);
    // There is no second connect: the running session picks the monitor up again by itself.
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 1620; }));
}

TEST_F(Pm3Session, TheStopShutsTheKitDownAndLetsItGo) {
    ASSERT_EQ(connect(302, 2), ERGOLINK_CONNECTED) << debugLog();
    EXPECT_TRUE(bridgeLoaded());
    MovantrisComStop();
    const std::string log = calls();
    // USB must be shut down directly before DDI, so both lines are searched as one text.
    EXPECT_NE(log.find("USB_shutdown 0\nDDI_shutdown 0\n"), std::string::npos) << log;
    EXPECT_FALSE(bridgeLoaded());
}

TEST_F(Pm3Session, AMissingKitOrMonitorFailsTheStart) {
    struct Case {
        const char* name;
        std::string folder;
        int16_t ddiInit, csafeInit;
        int pm4, pm3;
        const char* logged;
    };
    const Case cases[] = {
        {"no bridge", MV2_VENDOR_STANDIN_NO_BRIDGE_DIR, 0, 0, 1, 0, "cannot load CsafeBridge"},
        {"driver does not start", MV2_VENDOR_STANDINS, -5, 0, 1, 0, "the driver did not start (-5)"},
        {"no monitor", MV2_VENDOR_STANDINS, 0, 0, 0, 0, "no PM3 or PM4 monitor is connected"},
        {"protocol does not start", MV2_VENDOR_STANDINS, 0, 7, 1, 0, "CSAFE protocol did not start (7)"},
    };
    // Every simulator setting is written anew in each pass, so none carries over. The logged texts
    // all differ, so a line left by an earlier case cannot pass for a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useLibraries(c.folder);
        call<void (*)(int16_t, int16_t)>("PM3Sim_SetInitResults")(c.ddiInit, c.csafeInit);
        call<void (*)(int, int)>("PM3Sim_SetMonitors")(c.pm4, c.pm3);
        EXPECT_EQ(connect(302, 2), ERGOLINK_NO_CONNECTION);
        EXPECT_TRUE(logHas(c.logged)) << debugLog();
        EXPECT_FALSE(bridgeLoaded()) << "the kit is let go";
    }
}

}  // namespace
}  // namespace ergolink
