/*
 * Checks the First Degree rower first on single record lines and then in sessions with a simulated
 * console. A session connects with C, starts the records with R once the answer is accepted, and
 * says D when it closes; the values then arrive through the HLDX getters. Sport, device and port
 * have to be set before MovantrisComStart, which the fixture does.
 */
#include "Ergolink/devices/firstdegree/first_degree_rower.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/first_degree_sim.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

TEST(FirstDegreeRecords, SplitStrokeRateAndPower) {
    // Characters 1..12 are not read; then the split as mmss, the stroke rate and the power.
    const std::string head = "A" + std::string(12, '7');
    // The split is minutes and seconds per 500 m, and the speed follows from it: 0200 is 120 s,
    // 1800 / 120 = 15 km/h, times 0.621 gives 9.315 mph. A split of 0 gives speed 0 instead of a
    // division by zero.
    const struct {
        std::string line;
        int split;
        float speed;
        int strokeRate, watts;
    } cases[] = {
        {head + "0200"
                "024"
                "012",
         120, 9.315f, 24, 12},
        {head + "0145"
                "030"
                "150",
         105, 10.6457f, 30, 150},
        {head + "01x0"
                "030"
                "150",
         60, 18.63f, 30, 150},  // a non-digit counts as 0
        {head + "0000"
                "000"
                "000",
         0, 0.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<FirstDegreeRecord> record = decodeFirstDegreeRecord(c.line);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->splitSeconds, c.split);
        EXPECT_NEAR(record->speed, c.speed, 1e-3f);
        EXPECT_EQ(record->strokeRate, c.strokeRate);
        EXPECT_EQ(record->watts, c.watts);
    }
    // The power has only two of its three digits, so the line is refused as a whole.
    EXPECT_FALSE(decodeFirstDegreeRecord(head + "020002412")) << "too short to hold the power";
    // The blank counts as the digit 0 and keeps its place, so the result is 105 and not 15.
    EXPECT_EQ(FirstDegreeParse("1 5"), 105);
    EXPECT_EQ(FirstDegreeParse(std::string(40, '9')), 999999999) << "held, not wrapped";
}

class FirstDegree : public fakes::SerialMachineSession<mv2::testing::FirstDegreeSim> {
protected:
    void SetUp() override {
        // The base fixture goes first, since the settings below must not be undone by its own
        // setup.
        SerialMachineSession::SetUp();
        ComStuffSetSport(2);
        ComStuffSetDeviceID(GetEquipmentID(2, 5));
        ComStuffSetCOMPort(1);
        ASSERT_EQ(g_ComStuff.nDeviceType, 308);
    }
};

TEST_F(FirstDegree, RecordsGiveSplitSpeedStrokeRateAndPower) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(eventually([&] { return machine.commands() == "CR"; }));
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    machine.sendRecord("0200", 24, 150);
    machine.sendLine("R128");
    // The heart rate was sent after the record, so once it is there the record's values can be
    // checked without waiting.
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 128; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 9.315f, 1e-3f);
    EXPECT_EQ(HLDXGetCadence(0), 24);
    EXPECT_EQ(HLDXGetWatts(0), 150);
    EXPECT_EQ(HLDXGetGear(0), 999);

    // A record too short for its fields gives nothing.
    machine.sendLine("A000000000000014503");
    machine.sendRecord("0145", 30, 180);
    // The good record follows the short one, so its 180 W shows that the short line was passed
    // over and reading went on.
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 180; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 10.6457f, 1e-3f);
    EXPECT_TRUE(fakes::logHas(prefix, "cannot be read: the line \"A000000000000014503\""));

    MovantrisComStop();
    EXPECT_TRUE(eventually([&] { return machine.commands() == "CRD"; }));
}

TEST_F(FirstDegree, ConnectAnswerMustEndInAModeDigit) {
    machine.setConnectAnswer("FDF V1.2 mode 3\r\n");
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    EXPECT_TRUE(eventually([&] { return machine.commands() == "CD"; }))
        << "no R without the answer; the close says goodbye";
    // 201 reads of 20 ms are 4020 ms, counted on the test's clock.
    EXPECT_GE(clock.sleptMs(), 201u * 20u) << "it listened for all 201 reads";
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    EXPECT_TRUE(fakes::logHas(prefix, "did not answer its connect command"));
}

TEST_F(FirstDegree, SilentConsoleStandsTheRowerButKeepsTheHeartRate) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    machine.sendRecord("0200", 24, 150);
    machine.sendLine("R128");
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 150 && HLDXGetHR(0) == 128; }));
    // The simulator sends nothing more after the two lines above, so the power can fall to 0 only
    // through the silence.
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetCadence(0), 0);
    EXPECT_EQ(HLDXGetHR(0), 128);
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the First Degree rower"); }));
}

}  // namespace
