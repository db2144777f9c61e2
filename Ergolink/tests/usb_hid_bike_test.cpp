/*
 * Tests the USB HID bike and treadmill from the frame functions up to whole sessions on a
 * simulated HID device, and checks the udev rule against the IDs the library looks for. A session
 * test sets the simulator's data reply, starts, and waits until values show up in the live record;
 * the frames the simulator recorded show what the machine was told. Device 117 is run as the
 * treadmill, which shows its own speed, and 49 as the bike, which shows a virtual one.
 */
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/devices/hid/hid_access.h"
#include "Ergolink/devices/hid/hid_bike.h"
#include "Ergolink/devices/hid/hid_bike_frames.h"
#include "Ergolink/devices/hid/hid_sensor_set.h"
#include "Ergolink/tests/hid_session.h"
#include "Ergolink/tests/usb_hid_machine_sims.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace ergolink {
namespace {

using mv2::testing::eventually;
using testing::UsbHidBikeSim;

TEST(UsbHidBikeFrames, DataRepliesAreWalkedFieldByField) {
    // The text splits into command 03, speed 00A1, power 00C8, cadence 5A, heart rate 8C, steering
    // 7F, a single digit 0 and buttons 03. Speed 00A1 is 161 tenths of km/h, about 10.003 mph.
    const std::string good = UsbHidBikeSim::frame("0300A100C85A8C7F003");
    const std::optional<HidBikeData> d = parseHidBikeData(good);
    ASSERT_TRUE(d);
    EXPECT_NEAR(float(d->speedTenthsKmh) * kTenthKmhToMph, 10.003f, 0.001f);
    EXPECT_EQ(d->power, 200);
    EXPECT_EQ(d->cadence, 90);
    EXPECT_EQ(d->heartRate, 140);
    EXPECT_EQ(d->steeringRaw, 127);
    EXPECT_EQ(d->buttons, 3);

    // Cut short, not hexadecimal, or another command: refused.
    EXPECT_FALSE(parseHidBikeData(UsbHidBikeSim::frame("0300A100C85A8C")));
    // frame() computes a matching checksum for this text too, so it is the zz among the digits
    // that gets the reply refused.
    EXPECT_FALSE(parseHidBikeData(UsbHidBikeSim::frame("0300A1zzC85A8C7F003")));
    EXPECT_FALSE(parseHidBikeData(UsbHidBikeSim::frame("0400A100C85A8C7F003")));

    // Bytes before the STX are dropped; a frame ends two bytes after its ETX.
    std::vector<uint8_t> held = {0x00, 0x11, 0x02, '0', '3', 0x03, 'A'};
    EXPECT_FALSE(takeHidBikeFrame(held));
    // 00 and 11 are gone; the STX and the four bytes after it stay held until the second checksum
    // digit arrives.
    EXPECT_EQ(held.size(), 5u);
    held.push_back('B');
    // A zero like those that fill up an input report: it must not become part of the frame.
    held.push_back(0);
    EXPECT_EQ(takeHidBikeFrame(held), std::string("\x02"
                                                  "03\x03"
                                                  "AB"));

    // The output report: ID 0, the frame's length, the frame; nothing when it does not fit.
    const std::vector<uint8_t> report = hidBikeOutputReport(
        "\x02"
        "00\x03"
        "65",
        8);
    // Two bytes of head and six of frame fill the eight exactly. The next case needs 14 bytes but
    // has 13, and gives an empty report.
    EXPECT_EQ(report, (std::vector<uint8_t>{0, 6, 0x02, '0', '0', 0x03, '6', '5'}));
    EXPECT_TRUE(hidBikeOutputReport(std::string(12, 'x'), 13).empty());
}

// The udev rule of docs/ must let a rider open every HID machine the library looks for.
TEST(UsbHidAccess, TheUdevRuleCoversEveryHidMachine) {
    std::ifstream in(MV2_HID_UDEV_RULES);
    ASSERT_TRUE(in) << MV2_HID_UDEV_RULES;
    std::stringstream text;
    text << in.rdbuf();
    for (const auto& [vendor, product] :
         {std::pair{kSensorSetVendorId, kSensorSetProductId}, {kUsbHidBikeVendorId, kUsbHidBikeProductId}}) {
        // The text has the vendor in its first four characters and the product from the sixth on.
        // It is lowered because the rule is searched as plain text, where upper-case digits would
        // not match.
        std::string id = HidIdText(vendor, product);
        for (char& ch : id) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const std::string match = "ATTRS{idVendor}==\"" + id.substr(0, 4) + "\", ATTRS{idProduct}==\"" + id.substr(5) +
                                  "\", TAG+=\"uaccess\"";
        EXPECT_NE(text.str().find("SUBSYSTEM==\"hidraw\", " + match), std::string::npos) << id;
    }
}

class UsbHidBikeSession : public testing::HidSession {
protected:
    void start(int code, bool steering = false) {
        ComStuffSetSport(code == 117 ? 1 : 0);
        ComStuffSetDeviceID(code);
        ComStuffSetSteering(steering);
        ComStuffSetTurnMultiplier(1.0f);
        HLDXSetCourseIsLoaded(true);
        ASSERT_EQ(MovantrisComStart(true, true), ERGOLINK_CONNECTED) << debugLog();
    }
    // The first frame after the start only marks it; values come from the next.
    void ride(int code, bool steering = false) {
        // The reply is set before the start, so the first polls already find it. Heart rate 140
        // then serves as the sign that values have reached the live record.
        bike.setData(161, 200, 90, 140, 127, 0);
        start(code, steering);
        ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
    }
    // The simulated machine joins the transport of the base class, which is constructed before
    // this member.
    UsbHidBikeSim bike{hid.transport};
};

TEST_F(UsbHidBikeSession, TheMachineIsIdentifiedStartedAndPolled) {
    ride(117);
    const std::vector<std::string> frames = bike.frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0], UsbHidBikeSim::frame("00")) << "identify";
    // 00AA is 170, the 150 lb and the 20 added to them.
    EXPECT_EQ(frames[1], UsbHidBikeSim::frame("0100AA00")) << "start with 150 lb + 20";
    EXPECT_EQ(bike.malformedReports(), 0) << "every report carried its frame whole";
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_NEAR(HLDXGetSpeed(0), 10.003f, 0.001f) << "the treadmill's own speed";
    EXPECT_EQ(HLDXGetWatts(0), 200);
    EXPECT_EQ(HLDXGetCadence(0), 90);
    // The treadmill's first incline goes out at once with the start values.
    const std::vector<std::string> grades = bike.framesWithCommand("04");
    ASSERT_FALSE(grades.empty());
    EXPECT_EQ(grades[0], UsbHidBikeSim::frame("040109"));

    // An incline the host sets reaches the machine in tenths of a percent.
    HLDXSetGradeValue(3.5f, 0);
    // 3.5 % is 35 tenths, 23 in hexadecimal.
    ASSERT_TRUE(eventually([&] { return !bike.framesWithCommand("040023").empty(); }));

    MovantrisComStop();
    // Checked without waiting: the stop frame has to be out and the device closed by the time the
    // stop call returns.
    EXPECT_EQ(bike.framesWithCommand("02").size(), 1u) << "told to stop once";
    EXPECT_EQ(bike.device->openCount(), 0);
}

TEST_F(UsbHidBikeSession, TheBikeRidesAVirtualSpeedAndSendsAGrade) {
    bike.setData(250, 180, 90, 130, 127, 0);
    start(49);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 130; }));
    EXPECT_GT(HLDXGetSpeed(0), 0.0f);
    EXPECT_NE(HLDXGetSpeed(0), 250 * kTenthKmhToMph) << "the bike's speed is its virtual speed";
    EXPECT_EQ(HLDXGetGear(0), 1);
    // A steep climb goes out held to 18 %.
    HLDXSetGradeValue(40.0f, 0);
    // 18 % is 180 tenths, B4 in hexadecimal. In the loop below, position 5 is the value's low
    // byte, after the STX, two command digits and the two digits of the high byte.
    ASSERT_TRUE(eventually([&] { return !bike.framesWithCommand("0400B4").empty(); }));
    for (const std::string& f : bike.framesWithCommand("04"))
        EXPECT_LE(std::stoi(f.substr(5, 2), nullptr, 16), 180) << f;
}

TEST_F(UsbHidBikeSession, ButtonsAreSampledWhileACourseIsLoaded) {
    ride(49);
    struct Case {
        int bits;
        uint8_t button;
    };
    // Both of 0 and 1: 255. Bit 0 is taken last: 05 gives 4. Bit 1 alternates 2 and 1.
    const Case cases[] = {{0x03, 255}, {0x05, 4}, {0x08, 64}, {0x02, 2}, {0x02, 1}};
    // The order of the cases matters, because the last two send the same bits and expect 2, then
    // 1. Clearing the button first keeps a case from passing on the previous one's value, and the
    // release at the end lets the next press count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        HLDXSetButton(0, 0);
        bike.setData(161, 200, 90, 140, 127, c.bits);
        ASSERT_TRUE(eventually([&] { return HLDXGetButton(0) == c.button; })) << int(HLDXGetButton(0));
        bike.setData(161, 200, 90, 140, 127, 0);
        ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 0; })) << "re-armed after 300 ms";
    }
}

TEST_F(UsbHidBikeSession, SteeringWithoutItsCapabilityIsSwitchedOff) {
    // The simulator's usual 1E without bit 10, the one for steering.
    bike.setCapabilities(0x0E);
    bike.setData(161, 200, 90, 140, 200, 0);
    start(49, true);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
    EXPECT_FALSE(g_ComStuff.bSteering);
    EXPECT_EQ(HLDXGetTurn(0), 0);
    EXPECT_EQ(g_ComStuff.nPollMs, 50);
}

TEST_F(UsbHidBikeSession, SteeringIsCentredOnTheFirstReading) {
    bike.setData(161, 200, 90, 140, 150, 0);
    start(49, true);
    EXPECT_EQ(g_ComStuff.nPollMs, 25) << "a steering machine is polled faster";
    // The raw value is waited for because a turn of 0 would also be true before any reading. The
    // first reading, 150, becomes the centre, so 170 later gives 20.
    ASSERT_TRUE(eventually([] { return g_nTurnRaw == 150; }));
    EXPECT_EQ(HLDXGetTurn(0), 0);
    bike.setData(161, 200, 90, 140, 170, 0);
    ASSERT_TRUE(eventually([] { return HLDXGetTurn(0) == 20; })) << HLDXGetTurn(0);
}

TEST_F(UsbHidBikeSession, ASilentMachineFallsToZeroOnce) {
    ride(117);
    bike.setSilent(true);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 0; }));
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f) << "the belt is shown standing";
    EXPECT_EQ(HLDXGetTurn(0), 0) << "steering centred, not hard right";
    // The simulator records frames even while silent, so a growing count proves that polling goes
    // on. That is how the values can return below without a new start.
    const size_t asked = bike.frames().size();
    ASSERT_TRUE(eventually([&] { return bike.frames().size() > asked + 2; })) << "it keeps asking";
    bike.setSilent(false);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
}

TEST_F(UsbHidBikeSession, GarbageAndDamagedFramesGiveNoValues) {
    bike.setData(161, 200, 90, 140, 127, 0);
    start(49);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
    bike.setDataFrame(UsbHidBikeSim::frame("0300A1zzC85A8C7F000"));
    HLDXSetButton(0, 0);
    // More than a second of damaged replies must leave the last good values standing, unlike
    // silence, which sets them to zero.
    const uint32_t t0 = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - t0 > 1000; }));
    EXPECT_EQ(HLDXGetWatts(0), 200) << "a damaged reply changes nothing";
    EXPECT_TRUE(logHas("data reply refused")) << debugLog();
}

TEST_F(UsbHidBikeSession, AMachineUnpluggedMidRideEndsTheSessionCleanly) {
    ride(49);
    bike.device->unplug();
    // The loop has to end by itself: the values are zeroed and the device is closed before the
    // stop call, which then has to cope with a session that is already over.
    ASSERT_TRUE(eventually([] { return bool(g_bLoopStopped); }));
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetWatts(0), 0);
    EXPECT_TRUE(logHas("was disconnected")) << debugLog();
    EXPECT_EQ(bike.device->openCount(), 0);
    MovantrisComStop();
}

TEST_F(UsbHidBikeSession, AMachineThatDoesNotAnswerDoesNotConnect) {
    struct Case {
        const char* name;
        bool silent, ackStart;
    };
    // The first case fails at the identify frame. In the second the machine identifies itself, but
    // its start command gets no answer. The second start also shows that a failed one leaves the
    // library able to try again.
    const Case cases[] = {{"no identify reply", true, true}, {"start not acknowledged", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bike.setSilent(c.silent);
        bike.setAcknowledgeStart(c.ackStart);
        ComStuffSetDeviceID(49);
        const uint32_t t0 = clock.milliseconds();
        EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_NO_CONNECTION);
        EXPECT_GE(clock.milliseconds() - t0, 10000u) << "it waited its 10 s";
        EXPECT_EQ(bike.device->openCount(), 0) << "the port is closed";
    }
}

TEST_F(UsbHidBikeSession, ReportsTooSmallForAFrameAreRefusedAtTheTest) {
    auto small = hid.transport.add({0x9938, 0x4024, 0}, mv2::hid::vendorReportDescriptor(8, 8));
    // With the 64-byte device unplugged, the start has to deal with the small one. Its 8 data
    // bytes and the report ID make the 9 in the log, while a data reply takes 23 bytes: 19 of
    // text, STX, ETX and two checksum digits.
    bike.device->unplug();
    ComStuffSetDeviceID(49);
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_NO_CONNECTION);
    EXPECT_TRUE(logHas("has reports of 9 bytes in and 9 out")) << debugLog();
    EXPECT_EQ(small->openCount(), 0);
}

}  // namespace
}  // namespace ergolink
