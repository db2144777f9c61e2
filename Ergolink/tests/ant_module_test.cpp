/*
 * Drives the library through its public calls while a simulated ANT stick plays the hardware, and
 * checks what riders would read: speed, cadence, heart rate and sensor numbers. A test configures
 * a session, starts it, waits for the channels to open, then broadcasts sensor data. Readings
 * arrive some time after a broadcast, so they are polled with eventually. Where the expected value
 * is already showing, a test first lets clock time pass, so that an old reading cannot satisfy it.
 */
#include "Ergolink/devices/ant/ant_module.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/heartrate/hr_analysis.h"
#include "Ergolink/tests/ant_stick_sim.h"
#include "platform/registry/registry.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ergolink {
namespace {

using mv2::testing::eventually;

// Time and count go out low byte first in the last four bytes: time 2024 is E8 07 and count 102 is
// 66 00.
std::array<uint8_t, 8> revolutions(uint16_t time, uint16_t count) {
    return {0, 0, 0, 0, uint8_t(time & 0xFF), uint8_t(time >> 8), uint8_t(count & 0xFF), uint8_t(count >> 8)};
}
// The beat time stays 0 here; the test that needs real beat times builds its own message.
std::array<uint8_t, 8> beats(uint8_t count, uint8_t rate) { return {0, 0, 0, 0, 0, 0, count, rate}; }

// The stick and the trainer hold a pointer to the clock, so the clock must stay declared before
// them: it is then built first and destroyed last.
class AntModuleTest : public ::testing::Test {
protected:
    mv2::testing::TempDataRoot root;
    mv2::testing::PacedClock clock{0, mv2::testing::PacedClock::Timeline::Ordered};
    testing::AntStickSim stick{&clock};
    mv2::registry::Key settings;
    // A trainer for the tests where the stick is only the heart-rate source.
    mv2::testing::ComPortMap ports;
    mv2::testing::PtyMachine trainer{&clock};

    void SetUp() override {
        clock.watch(stick.port);
        setLibraryClock(&clock);
        ASSERT_EQ(
            mv2::registry::Key::create(mv2::registry::Hive::LocalMachine, "SOFTWARE\\Trelvan\\Ergolink\\ANT", settings),
            mv2::registry::Success);
        // The library finds its stick through this registry value, so it has to be written before
        // a start.
        settings.setString("StickDevice", stick.port.devicePath());
        const uint8_t key[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        settings.setBinary("NetworkKey", key, 8);
        stick.setSensor(0, 4242);
        stick.setSensor(1, 777);
        stick.setSensor(2, 9001);
    }
    void TearDown() override {
        // The session ends before the clock is taken away, and the clock is detached here because
        // the fixture member dies right after TearDown.
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    // Kept apart from start() so that a test can change settings, sensor numbers or the rider's
    // profile between the two.
    void configure() {
        // The trailing slash makes this a folder prefix; debugLog() looks for COMDebug.txt
        // directly inside it.
        const std::string logFolder = root.path().string() + "/";
        InitErgolink(nullptr, logFolder.c_str());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(38);
        ComStuffSetWheelCir(2096.0f);
        HLDXSetCourseIsLoaded(true);
    }
    // Has to return void, since the ASSERT macros return from the function they stand in.
    void start() {
        configure();
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        ASSERT_TRUE(eventually([&] { return allOpen(); }));
    }
    bool allOpen() const { return stick.channel(0).open && stick.channel(1).open && stick.channel(2).open; }
    // A log that does not exist reads as an empty string, so a search for a message in it fails
    // the test instead of passing by accident.
    std::string debugLog() const {
        std::ifstream in(root.path() / "COMDebug.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(AntModuleTest, ChannelsAreSetUpAsPlanned) {
    start();
    struct Plan {
        int channel, type;
        uint16_t period;
    } plan[] = {{0, 123, 8118}, {1, 120, 8070}, {2, 122, 8102}};
    for (const auto& p : plan) {
        // A copy taken under the simulator's lock, so the five checks below see one consistent
        // state.
        auto c = stick.channel(p.channel);
        EXPECT_EQ(c.deviceType, p.type);
        EXPECT_EQ(c.period, p.period);
        EXPECT_EQ(c.frequency, 57);
        EXPECT_EQ(c.deviceNumber, 0);  // pair with any sensor
        EXPECT_EQ(c.transmissionType, 1);
    }
    // The network key went out as set, for network 0.
    bool keySent = false;
    for (const auto& m : stick.messages())
        if (m.id == ant::kNetworkKey)
            keySent = m.payload == std::vector<uint8_t>{0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_TRUE(keySent);
}

TEST_F(AntModuleTest, WheelRevolutionsGiveSpeed) {
    start();
    ASSERT_TRUE(stick.broadcast(0, revolutions(1000, 100)));
    // 1024 ticks are one second, so two turns of 2096 mm make 4.192 m/s, or 15.09 km/h; times
    // 0.621 that is 9.37.
    ASSERT_TRUE(stick.broadcast(0, revolutions(2024, 102)));  // two revolutions in a second
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 9.3f; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 9.37f, 0.01f);
    // A counter that wraps from 65535 to 1 counts two revolutions: the same speed.
    ASSERT_TRUE(stick.broadcast(0, revolutions(3048, 65535)));
    ASSERT_TRUE(stick.broadcast(0, revolutions(4072, 1)));
    // The speed already read 9.37 before the wrap, so polling for it would succeed at once. Half a
    // second of clock time lets the new messages count first.
    const uint32_t t0 = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - t0 > 500; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 9.37f, 0.01f);
}

TEST_F(AntModuleTest, CadenceAndHeartRate) {
    start();
    stick.broadcast(2, revolutions(0, 10));
    stick.broadcast(2, revolutions(1024, 11));  // one crank turn a second
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 60; }));

    ASSERT_TRUE(stick.broadcast(1, beats(1, 140)));
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
    EXPECT_EQ(ANTGetHeartRate(), 140);
    // The beat count stays at 1, so these are repeats of one beat and not new ones. The rate byte
    // stays at 140 as well, which means the later 0 can come only from the unchanged count.
    for (int i = 0; i < 14; ++i) stick.broadcast(1, beats(1, 140));
    // Both waits give all 14 repeats time to be handled; without them the 140 checked below could
    // date from before they arrived.
    ASSERT_TRUE(stick.port.waitUntil([&] { return stick.port.idle(); }));
    const uint32_t t0 = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - t0 > 200; }));
    EXPECT_EQ(ANTGetHeartRate(), 140);  // 14 unchanged messages still read the rate
    stick.broadcast(1, beats(1, 140));
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) == 0; }));  // the 15th reads 0
}

TEST_F(AntModuleTest, BeatTimesFeedTheAnalysisInMilliseconds) {
    configure();
    // The profile is set before the start, because the analysis is expected to be running as soon
    // as the start has succeeded.
    ComStuffSetBodyWeight(165, false);
    ComStuffSetAge(40);
    ComStuffSetMaxHR(185);
    ComStuffSetHeightInCM(180);
    ComStuffSetGender(1);
    ComStuffSetActivityLevel(50);
    ComStuffEnableFirstbeat(true);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([&] { return allOpen(); }));
    ASSERT_TRUE(g_ComStuff.bFirstbeat) << "the analysis started";
    // Only the growth from here on is measured, whatever the counter holds already.
    const uint32_t fedBefore = heartRateAnalysis().beatTimeFed();
    // A beat every 1024/1024 s: sixty a minute.
    for (int beat = 0; beat <= 30; ++beat) {
        // The last beat is at 30 * 1024 = 30720, so the 16-bit time does not wrap in this test.
        const uint16_t t = uint16_t(beat * 1024);
        ASSERT_TRUE(stick.broadcast(1, {0, 0, 0, 0, uint8_t(t & 0xFF), uint8_t(t >> 8), uint8_t(beat), 60}));
    }
    // 31 messages make 30 intervals of 1000 ms. Taken as milliseconds, 1024 ticks would give 60000
    // / 1024, about 58.6 a minute.
    ASSERT_TRUE(eventually([&] { return heartRateAnalysis().beatTimeFed() - fedBefore >= 30000; }));
    // Intervals of 1000 ms give 60 a minute; ticks of 1/1024 s taken as ms would give fewer.
    EXPECT_EQ(ANTGetHeartRate(), 60);
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) == 60; }));
}

TEST_F(AntModuleTest, DeviceNumbersPairAndRoundTrip) {
    start();
    int number = -1;
    EXPECT_EQ(MovantrisGetHardwareID(3, &number), 0);
    EXPECT_EQ(number, 0);  // channel 3 has no sensor
    stick.broadcast(0, revolutions(0, 0));
    stick.broadcast(1, beats(1, 120));
    stick.broadcast(2, revolutions(0, 0));
    // The simulated stick tells a sensor's number only when asked, so the three numbers can turn
    // up at different moments and are polled together.
    ASSERT_TRUE(eventually([&] {
        int a = 0, b = 0, c = 0;
        MovantrisGetHardwareID(0, &a);
        MovantrisGetHardwareID(1, &b);
        MovantrisGetHardwareID(2, &c);
        return a == 4242 && b == 777 && c == 9001;
    }));
    MovantrisComStop();
    ShutdownErgolink();

    // The host hands the numbers back: the next session asks for exactly those sensors.
    configure();
    // The numbers go in after configure() and before the start, in time for the channel set-up
    // that uses them.
    MovantrisSetHardwareID(0, 4242);
    MovantrisSetHardwareID(1, 777);
    MovantrisSetHardwareID(2, 9001);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([&] { return allOpen(); }));
    EXPECT_EQ(stick.channel(0).deviceNumber, 4242);
    EXPECT_EQ(stick.channel(1).deviceNumber, 777);
    EXPECT_EQ(stick.channel(2).deviceNumber, 9001);
    MovantrisComStop();
    ShutdownErgolink();

    // Cleared, the next start pairs with any sensor again.
    configure();
    // -1 clears every channel at once, as the three zeros below confirm.
    MovantrisClearHardwareID(-1);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([&] { return allOpen(); }));
    EXPECT_EQ(stick.channel(0).deviceNumber, 0);
    EXPECT_EQ(stick.channel(1).deviceNumber, 0);
    EXPECT_EQ(stick.channel(2).deviceNumber, 0);
}

TEST_F(AntModuleTest, HeartRateSourceOfAnotherMachine) {
    // A Computrainer rides with the stick's heart-rate strap beside it.
    clock.watch(trainer);
    // COM port 2 leads to the simulated trainer. configure() is not used because it would select
    // device 38, while this test needs device 5 as the machine and the stick only for heart rate.
    ports.assign(2, trainer.devicePath());
    const std::string logFolder = root.path().string() + "/";
    InitErgolink(nullptr, logFolder.c_str());
    ComStuffSetDeviceID(5);
    ComStuffSetCOMPort(2);
    ComStuffSetExternalHRDevice(2);
    HLDXSetCourseIsLoaded(true);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([&] { return stick.channel(1).open; }));
    EXPECT_EQ(g_ComStuff.nPollMs, 10);  // still the trainer's
    EXPECT_TRUE(g_ComStuff.bHasCadence);

    stick.broadcast(1, beats(3, 133));
    ASSERT_TRUE(eventually([] { return ANTGetHeartRate() == 133; }));
    trainer.send(mv2::testing::hexBytes("00 00 00 01 00 00 E0"));  // ready
    ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
    // The trainer's own heart-rate frames do not count while the strap is the source.
    trainer.send(mv2::testing::hexBytes("00 00 00 40 18 46 E0  00 00 00 40 34 2D E0"));
    // The stick sends no cadence here, so 90 proves that the trainer's frames were handled. Only
    // with that is the unchanged 133 evidence that its heart rate was passed over.
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 90 && HLDXGetHR(0) == 133; }));
}

TEST_F(AntModuleTest, WithoutANetworkKeyTheOpenIsRefused) {
    // Removed before the start; the stick's path stays valid, so the key is the only thing
    // lacking.
    settings.deleteValue("NetworkKey");
    configure();
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    EXPECT_NE(debugLog().find("no network key"), std::string::npos);
    EXPECT_TRUE(stick.messages().empty());  // the stick was never opened
}

TEST_F(AntModuleTest, NoStickGives102) {
    settings.setString("StickDevice", "/nonexistent/ant-stick");
    configure();
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    // A missing key gives 102 too, so the log text is what tells the two causes apart.
    EXPECT_NE(debugLog().find("did not open"), std::string::npos);
}

}  // namespace
}  // namespace ergolink
