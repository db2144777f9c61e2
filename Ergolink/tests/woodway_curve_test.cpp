/*
 * Checks that speed and heart rate are taken correctly from the Woodway console's 16-byte records,
 * also when bytes are lost, split or noise. The first tests feed bytes straight to the decoder and
 * to the reader, which keeps an unfinished record from one call to the next. The session tests run
 * the library against a simulated console that answers the wake commands but streams just what a
 * test hands it. There the path goes from the wake to the records, the HLDX getters and the debug
 * log, and covers a console that falls quiet, never answers or sends rubbish.
 */
#include "Ergolink/devices/woodway/woodway_curve.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "Ergolink/tests/woodway_console_sim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace ergolink;
using fakes::WoodwayConsole;
using mv2::testing::Bytes;
using mv2::testing::eventually;

// The reader keeps its state between calls, so the way a test divides its bytes into calls is part
// of what it checks.
std::optional<WoodwayRecord> feed(WoodwayReader& reader, const Bytes& bytes) {
    return reader.feed(bytes.data(), static_cast<int>(bytes.size()));
}

// Puts the parts end to end in one block, so that the reader meets a record boundary in the middle
// of a single read.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The thousandths 500 are 0x01F4, so byte 6 is 0x01 and byte 7 is 0xF4; the value is 2 + 500 /
// 1000 = 2.5. A record needs all 16 bytes and a second byte of 0x00, as the two refusals show.
TEST(WoodwayRecords, SpeedValueAndHeartRate) {
    const Bytes record = WoodwayConsole::record(2, 500, 0x8C);
    const auto values = woodwayRecord(record.data(), 16);
    ASSERT_TRUE(values);
    EXPECT_NEAR(values->speedMph, 5.11f, 0.005f) << "2.5 x 2.04545";
    EXPECT_EQ(values->heartRate, 140);
    EXPECT_FALSE(woodwayRecord(record.data(), 15));
    Bytes shifted = record;
    shifted[1] = 0x01;
    EXPECT_FALSE(woodwayRecord(shifted.data(), 16));
}

// A byte lost on the line costs only its record: the reading goes on at the
// next frame start instead of reading every later record one byte off.
TEST(WoodwayRecords, ALostByteCostsOnlyItsRecord) {
    // Without one byte the record is 15 long, so counting off 16 would take the next record's 0x1A
    // as a heart rate of 26. Expecting 110 proves that the reader found the real start of the next
    // record.
    Bytes cut = WoodwayConsole::record(3, 0, 100);
    cut.erase(cut.begin() + 3);
    const Bytes b = WoodwayConsole::record(4, 0, 110), c = WoodwayConsole::record(5, 0, 120);
    WoodwayReader reader;
    auto newest = feed(reader, joined({cut, b}));
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->heartRate, 110);
    newest = feed(reader, c);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->heartRate, 120);

    // The cut record alone waits; the next record shows it was cut short.
    WoodwayReader late;
    EXPECT_FALSE(feed(late, cut));
    newest = feed(late, b);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->heartRate, 110);
}

TEST(WoodwayRecords, SplitRecordsNoiseAndABoundedHold) {
    const Bytes r = WoodwayConsole::record(2, 500, 90);
    WoodwayReader reader;
    EXPECT_FALSE(feed(reader, Bytes(r.begin(), r.begin() + 10)));
    const auto rest = feed(reader, Bytes(r.begin() + 10, r.end()));
    ASSERT_TRUE(rest) << "a record split between two reads is read whole";
    EXPECT_EQ(rest->heartRate, 90);
    // The noise holds a false start, 0x1A followed by 0x01; the reader must pass over it and still
    // find the record behind.
    EXPECT_TRUE(feed(reader, joined({Bytes{0x55, 0x00, 0x1A, 0x01}, r})));
    EXPECT_FALSE(feed(reader, Bytes(1000, 0x55)));
    EXPECT_EQ(reader.held(), 0) << "noise is not kept";
    // Each 0x1A could begin a frame until the byte after it is seen, so something may be held, but
    // no more than one record's length.
    EXPECT_FALSE(feed(reader, Bytes(40, 0x1A)));
    EXPECT_LE(reader.held(), 16);
}

class Woodway : public fakes::SerialMachineSession<WoodwayConsole> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(1);
        ComStuffSetDeviceID(GetEquipmentID(1, 20));
        ComStuffSetCOMPort(1);
    }
    // Opens the file afresh on each call, so it can be polled while the library writes; a file
    // that is not there yet gives empty text.
    std::string log() const {
        std::ifstream in(prefix + "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(Woodway, WakesTheConsoleAndReadsItsRecords) {
    ASSERT_EQ(g_ComStuff.nDeviceType, kWoodwayCode);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(eventually([&] { return machine.streaming(); })) << "the wake reaches the console";
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    // The simulated console streams nothing by itself, even after "8"; the test supplies the
    // record.
    machine.stream(WoodwayConsole::record(2, 500, 0x8C));
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 5.11f, 0.005f);
    EXPECT_EQ(HLDXGetCadence(0), 0);
    EXPECT_EQ(HLDXGetWatts(0), 0);
    MovantrisComStop();
    EXPECT_TRUE(eventually([&] { return machine.goodbyes() == 1; })) << "\"9\" ends the stream";
}

TEST_F(Woodway, StreamWithADroppedByteRecoversOnTheNextFrame) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    Bytes cut = WoodwayConsole::record(3, 0, 100);
    cut.erase(cut.begin() + 7);
    machine.stream(joined({cut, WoodwayConsole::record(4, 0, 110), WoodwayConsole::record(5, 0, 120)}));
    // Collects the rates seen while waiting, so that a wrong value shown briefly between two
    // records is caught too. 0 is allowed because it is shown before the first record.
    std::set<int> seen;
    ASSERT_TRUE(eventually([&] {
        seen.insert(HLDXGetHR(0));
        return HLDXGetHR(0) == 120;
    }));
    for (int rate : seen) EXPECT_TRUE(rate == 0 || rate == 110 || rate == 120) << "no made-up rate " << rate;
    EXPECT_NEAR(HLDXGetSpeed(0), 5.0f * 2.04545f, 1e-3f);
}

TEST_F(Woodway, QuietConsoleIsShownStoppedAndWokenAgain) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    machine.stream(WoodwayConsole::record(2, 0, 130));
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 130; }));
    // Nothing for more than a second: stopped (zeros, riding straight on), then woken.
    ASSERT_TRUE(eventually([&] { return machine.wakes() >= 2; }));
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) == 0 && HLDXGetSpeed(0) == 0.0f; }));
    EXPECT_EQ(HLDXGetTurn(0), 0) << "not 127, which the engine reads as hard right";
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 4; })) << "it answered the wake again";
}

TEST_F(Woodway, SilentConsoleHoldsTheCountdownAndSaysSo) {
    // Silence is set before the start, so not even the first wake is answered.
    machine.pty().setSilent(true);
    ASSERT_EQ(MovantrisComStart(true, true), 0) << "it starts and keeps waking the console";
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());
    ASSERT_TRUE(eventually([&] { return log().find("the Woodway Curve does not answer") != std::string::npos; }));
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f);
    MovantrisComStop();
    EXPECT_FALSE(g_ComStuff.bRunning);
}

TEST_F(Woodway, NoiseIsShownStoppedAndSaidOnce) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    machine.stream(WoodwayConsole::record(2, 0, 130));
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 130; }));
    // Noise and no record, every 5 ms of the clock, so that no pass finds the line quiet.
    uint64_t at = clock.milliseconds();
    // Up to 400 blocks at 5 ms apart make 2 s of the clock; the loop ends early once the rate
    // drops to 0. The blocks hold no 0x1A, so none can look like the start of a record.
    for (int i = 0; i < 400 && HLDXGetHR(0) != 0; ++i, at += 5) {
        ASSERT_TRUE(clock.runTo(at));
        machine.stream(Bytes(16, 0x55));
    }
    // runTo leaves the clock held, so it is let go for the library's time to move on again.
    clock.release();
    EXPECT_EQ(HLDXGetHR(0), 0);
    const std::string text = log();
    const std::string said = "the Woodway Curve sends no records that can be read";
    ASSERT_NE(text.find(said), std::string::npos);
    // The search starts one character past the first hit, so finding nothing means the message was
    // logged once.
    EXPECT_EQ(text.find(said, text.find(said) + 1), std::string::npos);
}

}  // namespace
