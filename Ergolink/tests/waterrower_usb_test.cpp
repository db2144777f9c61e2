/*
 * Checks how the Waterrower's USB monitor is read, first as plain calculations and then in whole
 * sessions. The calculations turn a register reply into a number, a tank register into a constant,
 * and that constant with stroke values into power. In the sessions a simulated monitor holds
 * registers that the library asks for by address, and the results are read back through the HLDX
 * getters. Registers, and whether the monitor answers "USB", are set before MovantrisComStart,
 * because the start begins the exchange. Values arrive on the library's own polling, so the tests
 * wait for a value before they check what depends on it.
 */
#include "Ergolink/devices/waterrower/waterrower_usb.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/waterrower_usb_sim.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

// The value is the hexadecimal text after a three-letter type and a three-character address:
// "IDD14A0190" splits into IDD, 14A and 0190, which is 400. IDD lines carry four digits here and
// IDS lines two.
TEST(WaterrowerUsbValues, RegisterValues) {
    EXPECT_EQ(WaterrowerParseValue("IDD14A0190"), 400);
    EXPECT_EQ(WaterrowerParseValue("IDS0A9C8"), 200);
    EXPECT_EQ(WaterrowerParseValue("IDS14250"), 0x50);
    EXPECT_EQ(WaterrowerParseValue("IDS1A0x5"), 5) << "another character counts as 0";
    EXPECT_EQ(WaterrowerParseValue("IDS1A0a5"), 5) << "upper case only";
    // Nothing follows the address 142, so there are no digits to read and the result is 0.
    EXPECT_EQ(WaterrowerParseValue("IDS142"), 0);
}

// k = trunc(factor x 1000) x 1974 / 1000, the factor a float: for several factors the
// product lies just below the whole number.
TEST(WaterrowerUsbValues, TankConstantForEveryExcess) {
    // Each row holds the last excess over 150 that still gives its k, so {2, 1991} covers 1 and 2.
    // The last row works out as 1220 x 1974 / 1000 = 2408.28, cut to 2408.
    const struct {
        int upTo, k;
    } steps[] = {{0, 1974},  {2, 1991},  {4, 2011},  {6, 2031},  {8, 2050},  {11, 2070}, {13, 2090}, {15, 2112},
                 {17, 2131}, {19, 2151}, {22, 2171}, {24, 2191}, {26, 2210}, {28, 2228}, {31, 2248}, {33, 2268},
                 {35, 2287}, {38, 2307}, {40, 2327}, {43, 2349}, {45, 2368}, {48, 2388}, {50, 2408}};
    int excess = 0;
    // The excess is not reset between rows, so the rows together check each value from 0 to 50
    // once.
    for (const auto& step : steps) {
        for (; excess <= step.upTo; ++excess) {
            SCOPED_TRACE(excess);
            EXPECT_EQ(waterrowerTankConstant(150 + excess), step.k);
        }
    }
    EXPECT_EQ(waterrowerTankConstant(0xC8), 2408);
    // 0x97 is 151, an excess of 1, which falls in the second row; 0xC8 above is 200, an excess of
    // 50.
    EXPECT_EQ(waterrowerTankConstant(0x97), 1991);
    EXPECT_EQ(waterrowerTankConstant(20), 1974) << "below 150 counts as 0";
    EXPECT_EQ(waterrowerTankConstant(255), 2408) << "above 200 counts as 50";
}

TEST(WaterrowerUsbValues, StrokePower) {
    // Stroke rate 30: t = 2 s, the shares 27 and 51; a = 80 x 2408 / 100 = 1926,
    // c = 40, d = 50, m = 1926 x (40 + 26) / 880 = 144, power 144 / 2.
    EXPECT_EQ(waterrowerStrokePower(80, 30, 2408, 20, 10), 72);
    EXPECT_EQ(waterrowerStrokePower(80, 30, 0, 20, 10), 0) << "no tank constant yet";
    EXPECT_FALSE(waterrowerStrokePower(80, 0, 2408, 20, 10)) << "no stroke rate, no power";
    // At 2400 strokes a minute a stroke lasts 60 / 2400 = 0.025 s, against 2 s at a rate of 30.
    EXPECT_FALSE(waterrowerStrokePower(1, 2400, 2408, 20, 10)) << "a stroke too short for the shares";
}

class WaterrowerUsb : public fakes::SerialMachineSession<mv2::testing::WaterrowerUsbSim> {
protected:
    // The registers hold what the sessions expect to see: 0A9 is 200, giving the tank constant
    // 2408; 14A is 400, the speed; 142 is 80, shown as stroke rate 30; 1A0 is 140, the heart rate.
    // The start is left to the tests so that they can change the monitor first.
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(2);
        ComStuffSetDeviceID(GetEquipmentID(2, 11));
        ComStuffSetCOMPort(1);
        ASSERT_EQ(g_ComStuff.nDeviceType, 307);
        machine.setRegister("0A9", 0xC8);
        machine.setRegister("14A", 0x0190);
        machine.setRegister("142", 0x50);
        machine.setRegister("1A0", 0x8C);
    }
    // Gives the time of the first arrival that contains the text. Text split over two arrivals is
    // not found, and 0 stands for not found, so wait for the lines before subtracting two results.
    uint32_t arrivalOf(const std::string& text) {
        for (const auto& a : machine.pty().arrivals()) {
            if (std::string(a.data.begin(), a.data.end()).find(text) != std::string::npos) return a.atMs;
        }
        return 0;
    }
};

TEST_F(WaterrowerUsb, ReadyMonitorGivesSpeedStrokeRateAndHeartRate) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // The three lines must be in before they are indexed and before their arrival times are
    // compared.
    ASSERT_TRUE(eventually([&] { return machine.lines().size() >= 3; }));
    const std::vector<std::string> lines = machine.lines();
    EXPECT_EQ(lines[0], "USB");
    EXPECT_EQ(lines[1], "RESET");
    EXPECT_EQ(lines[2], "IRS0A9");
    EXPECT_EQ(arrivalOf("RESET") - arrivalOf("USB"), 200u);
    EXPECT_EQ(arrivalOf("IRS0A9") - arrivalOf("RESET"), 200u);

    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 30; }));
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    // The register holds 0x0190 = 400, and 400 x 0.022356 = 8.9424.
    EXPECT_NEAR(HLDXGetSpeed(0), 8.9424f, 1e-4f);
    EXPECT_EQ(HLDXGetHR(0), 140);
    EXPECT_TRUE(machine.allTerminated()) << "every line ends in CR LF and a NUL";

    MovantrisComStop();
    EXPECT_TRUE(eventually([&] { return machine.count("EXIT") == 1; }));
}

TEST_F(WaterrowerUsb, StrokesGivePowerFromTheTank) {
    // This register is read at the end of a stroke; its 10 serves as both the previous and the new
    // value in the power worked out below.
    machine.setRegister("143", 10);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 30; }));
    // This first end has no start before it. The SS and SE that follow make the first whole
    // stroke, which is why one request for 143 is expected and not two.
    machine.sendLine("SE");
    machine.sendLine("SS");
    machine.sendLine("SE");
    ASSERT_TRUE(eventually([] { return HLDXGetGear(0) == 999; }));
    EXPECT_TRUE(eventually([&] { return machine.count("IRS143") == 1; })) << "an end without a start is no stroke";
    EXPECT_EQ(HLDXGetWatts(0), 0) << "the first stroke has no previous one";
    // The second whole stroke has a previous one to compare with, so power appears: 199 / 2, cut
    // to 99.
    machine.sendLine("SS");
    machine.sendLine("SE");
    // t142 80, stroke rate 30, k 2408, previous and new 10: c 60, d 60, m 199, 99 W.
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 99; }));
}

// Until the monitor says it is ready only the heart rate is asked for; its key
// lines give the buttons.
TEST_F(WaterrowerUsb, MonitorNotReadyAndKeys) {
    machine.answerUsb(false);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // Three heart rate requests show that polling has gone round several times, which gives the
    // zero count of speed requests its meaning.
    ASSERT_TRUE(eventually([&] { return machine.count("IRS1A0") >= 3; }));
    EXPECT_EQ(machine.count("IRD14A"), 0);
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_EQ(HLDXGetHR(0), 140);

    // The key line does two things: it gives button 1, and it lets the requests for speed begin
    // although "USB" was not answered.
    machine.sendLine("AKR");
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 1; }));
    EXPECT_TRUE(eventually([&] { return machine.count("IRD14A") > 0; }));
    machine.sendLine("AIS");
    EXPECT_TRUE(eventually([&] { return machine.count("AIA") == 1; }));
    machine.sendLine("AK5");
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 4 && MovantrisGetEquipOKToStartCountdown(); }));
}

// Text that never ends its line cannot overrun the 500-byte buffer; lines split
// across reads are joined; a monitor that falls silent stands. The monitor answers
// no request here, so that only the test's lines are on the line.
TEST_F(WaterrowerUsb, LongSplitAndMissingLines) {
    for (const char* address : {"14A", "142", "1A0"}) machine.forgetRegister(address);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    machine.sendLine("IDS1A08C");
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
    // The 1200 characters overfill the 500-byte buffer more than once, and the last of them share
    // a line with the first IDD14A0190. The register line is therefore sent again on a line of its
    // own.
    machine.pty().send(std::string(1200, 'x') + "IDD14A0190\r\n");
    machine.sendLine("IDD14A0190");
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 8.0f; }));
    EXPECT_TRUE(fakes::logHas(prefix, "cannot be read: text of 500 bytes without a line end"));

    // The line is cut inside the address and again before its CR LF, so no piece can be read
    // alone; joined they give 0xFF = 255.
    machine.pty().send(std::string("IDS1A"));
    machine.pty().send(std::string("0FF"));
    machine.pty().send(std::string("\r\n"));
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 255; }));

    machine.pty().setSilent(true);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Waterrower"); }));
}

}  // namespace
