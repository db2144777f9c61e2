/*
 * Checks the Axiom trainer's brake tables, row lookup and averages by direct calls, then runs
 * whole sessions against a simulated trainer on a pseudo terminal. In a session the simulator
 * turns pulse intervals and presses into serial data, the library's loop decodes them, and the
 * tests read the result through the public getters and the brake bytes the simulator has recorded.
 * Library and simulator share one clock, which must be installed before the library is initialised
 * and removed after it is shut down. Results arrive asynchronously, so the tests poll with
 * eventually instead of reading once.
 */
#include "Ergolink/devices/axiom/axiom_powertrain.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/devices/axiom/axiom_brake_tables.h"
#include "Ergolink/tests/debug_log_text.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/machines/axiom_sim.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

// Checks the shape the level lookup depends on. In a row the watts rise strictly and kAxiomNoLevel
// fills the tail without gaps. From one row to the next, the number of usable levels may not grow
// and the watts at a given level may not fall. The row count is a template parameter, so tables of
// different height can use the same check.
template <int Rows>
void expectTableRules(const int (&table)[Rows][kAxiomLevels]) {
    for (int r = 0; r < Rows; ++r) {
        SCOPED_TRACE(r);
        const int* row = table[r];
        // The index of the first kAxiomNoLevel is also the count of usable levels, and a row
        // without one counts as full. Row 1 of AxiomBrakeTable has its first 999 at index 24, so
        // 24 levels are usable.
        const int usable = static_cast<int>(std::find(row, row + kAxiomLevels, kAxiomNoLevel) - row);
        EXPECT_TRUE(std::all_of(row + usable, row + kAxiomLevels, [](int w) { return w == kAxiomNoLevel; }));
        for (int c = 1; c < usable; ++c) EXPECT_GT(row[c], row[c - 1]) << "level " << c;
        // Row 0 has no row above it to compare with.
        if (r == 0) continue;
        const int* above = table[r - 1];
        const int usableAbove = static_cast<int>(std::find(above, above + kAxiomLevels, kAxiomNoLevel) - above);
        EXPECT_LE(usable, usableAbove);
        // Comparing up to usable is enough: the check before it has shown that the row above has
        // at least as many real entries, so no filler is compared.
        for (int c = 0; c < usable; ++c) EXPECT_GE(row[c], above[c]) << "level " << c;
    }
}

TEST(AxiomTables, GivenRowsAndTheirRules) {
    const int row1[kAxiomLevels] = {28,  34,  39,  45,  51,  57,  63,  69,  75,  82,  88,  95, 102,
                                    109, 116, 124, 131, 139, 146, 154, 162, 171, 179, 187, 999};
    EXPECT_TRUE(std::equal(row1, row1 + kAxiomLevels, AxiomBrakeTable[1]));
    EXPECT_EQ(AxiomBrakeTable[0][24], 155);
    EXPECT_EQ(AxiomBrakeTable[12][18], 696);
    EXPECT_EQ(AxiomBrakeTable[12][19], 999);
    EXPECT_EQ(AxiomBrakeTable[24][9], 786);
    EXPECT_EQ(AxiomBrakeTable[24][10], 999);
    EXPECT_EQ(Axiom3BrakeTable[5][10], 316);
    EXPECT_EQ(Axiom3BrakeTable[5][22], 811);
    EXPECT_EQ(Axiom3BrakeTable[10][14], 638);
    // The general rules would accept a shorter row, so the full length of these rows is pinned
    // here.
    for (int r = 0; r < 5; ++r) EXPECT_NE(Axiom3BrakeTable[r][24], 999) << "rows 0 to 4 use every level";
    expectTableRules(AxiomBrakeTable);
    expectTableRules(Axiom3BrakeTable);
}

// A descent's speed runs past the last row of the table: it is held there.
TEST(AxiomTables, RowsAndBrakeBytes) {
    // The row depends on the code as well as the speed: at 20 mph code 3 gives row 9, code 31 row
    // 13 and code 34 row 5. The last row is 24 for codes 3 and 31 but 10 for code 34.
    const struct {
        int code;
        float speed;
        int row;
    } rows[] = {{3, 0.0f, 0},    {3, 20.0f, 9},  {3, 44.0f, 24},  {3, 60.0f, 24}, {31, 20.0f, 13},
                {31, 40.0f, 24}, {34, 20.0f, 5}, {34, 60.0f, 10}, {34, 1.0f, 0}};
    for (const auto& c : rows) {
        SCOPED_TRACE(testing::Message() << c.code << " at " << c.speed);
        EXPECT_EQ(axiomRow(c.code, c.speed), c.row);
    }
    // The bytes for a found level follow 20 + 10 x level: level 10 gives 120, level 4 gives 60 and
    // level 0 gives 20.
    EXPECT_EQ(axiomBrakeByte(34, 20.0f, 300), 120) << "row 5, level 10 (316 W)";
    EXPECT_EQ(axiomBrakeByte(3, 60.0f, 400), 60) << "held at row 24: level 4 (429 W)";
    EXPECT_EQ(axiomBrakeByte(3, 0.0f, 0), 20);
    EXPECT_EQ(axiomBrakeByte(3, 3.0f, 400), 255) << "beyond the trainer at a low speed";
    // In row 24 level 9 holds 786 W and level 10 holds the filler, so 900 W passes level 9 and
    // stops at level 10: 20 + 10 x 10 = 120.
    EXPECT_EQ(axiomBrakeByte(3, 60.0f, 2000), 120) << "counted at most 900 W: the first level past the range";
}

// A slot of -1 is unused and is left out of both sum and count, while 0 is a real sample. So 80,
// 81 and 0 give 161 / 3, cut to 53, and a ring with no samples gives 0 instead of dividing by
// zero.
TEST(AxiomTables, AveragesOfTheRings) {
    const float speeds[10] = {-1, -1, -1, -1, -1, -1, -1, 2.0f, 4.0f, 6.0f};
    EXPECT_FLOAT_EQ(AverageOfTenSpeeds(speeds), 4.0f);
    const int ints[10] = {-1, -1, -1, -1, -1, -1, -1, 80, 81, 0};
    EXPECT_EQ(AverageOfTenInts(ints), 53);
    const int empty[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(AverageOfTenInts(empty), 0);
}

// The trainer on a clock shared like real time: its status bytes keep their
// 10 ms spacing while the loop polls every 5 ms.
class AxiomPowerTrain : public ::testing::Test {
protected:
    mv2::testing::TempDataRoot root;
    mv2::testing::ComPortMap ports;
    // The simulator takes this clock's address, so the clock is declared before it and is
    // destroyed after it.
    mv2::testing::PacedClock clock{10000, mv2::testing::PacedClock::Timeline::Ordered};
    mv2::testing::AxiomSim machine{&clock};
    std::string prefix;

    void SetUp() override {
        clock.watch(machine.pty());
        setLibraryClock(&clock);
        ports.assign(1, machine.pty().devicePath());
        prefix = root.path().string() + "/";
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetSport(0);
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
    }
    // The order matters: the session stops first, then the library shuts down, and only then is
    // the clock taken away, since it is a member of this fixture and ends with it. This also ends
    // a session that a failed ASSERT left running.
    void TearDown() override {
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    // Brings a session to the point where the rider may start. The course must be marked as loaded
    // first, because without one the press is not decoded. The start alone must not report
    // readiness; the 0x04 press does, and it also reads as button 4. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void startOnTheConsole(int code) {
        ComStuffSetDeviceID(code);
        HLDXSetCourseIsLoaded(true);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());
        machine.press(0x04, 1);
        ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
        EXPECT_EQ(HLDXGetButton(0), 4);
    }
};

TEST_F(AxiomPowerTrain, PulsesGiveSpeedCadenceAndHeartRate) {
    // A wheel pulse every 100 ms, a crank pulse every 750 ms, a beat every 500 ms.
    machine.setPulses(10, 75, 50);
    startOnTheConsole(3);
    // The crank is the slowest of the three pulses, so waiting eleven of its intervals, 8250 ms,
    // covers the other two as well.
    const uint32_t started = clock.milliseconds();
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) > 0 && HLDXGetHR(0) > 0 && HLDXGetSpeed(0) > 0; }));
    ASSERT_TRUE(eventually([] { return std::abs(HLDXGetSpeed(0) - 5.615f) < 0.1f; }));
    // The first pulse of each kind is timed from the start of the loop, wherever the
    // trainer's pulses stood then; ten intervals later it has left the ring of ten.
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - started > 11 * 750; }, 20000));
    // For code 3 the expected speed is 561.5 / 100 ms = 5.615. Cadence is 60000 / 750 = 80 and
    // heart rate 60000 / 500 = 120.
    EXPECT_NEAR(HLDXGetSpeed(0), 5.615f, 0.1f);
    EXPECT_NEAR(HLDXGetCadence(0), 80, 2);
    EXPECT_NEAR(HLDXGetHR(0), 120, 6) << "beats dated by their place in the batch";
    EXPECT_GT(HLDXGetWatts(0), 0);
    EXPECT_TRUE(eventually([&] { return machine.brakes().size() > 5; })) << "a brake byte every batch";

    // A beat 250 ms after the last one (240 a minute) is ignored and leaves the
    // last beat's time, so beats every 250 ms count every other one.
    machine.setPulses(10, 75, 25);
    // In 3000 ms twelve beats arrive, enough to fill the ring of ten with short intervals if they
    // counted. With every other one ignored the interval stays 500 ms and the rate 120.
    uint32_t since = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - since > 3000; }));
    EXPECT_NEAR(HLDXGetHR(0), 120, 6);
    // Without pulses the rider stands.
    machine.setPulses(0, 0, 0);
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) == 0 && HLDXGetSpeed(0) == 0.0f && HLDXGetCadence(0) == 0; }));
}

TEST_F(AxiomPowerTrain, GradeChangesTheBrakeByte) {
    machine.setPulses(4, 0, 0);  // 421.7 / 40 ms: 10.5 mph
    startOnTheConsole(34);
    ASSERT_TRUE(eventually([] { return std::abs(HLDXGetSpeed(0) - 10.54f) < 0.1f; }));
    // Works on one copy of the list, so the empty check and back() see the same bytes even if a
    // batch arrives in between. It gives -1 before the first byte, which the wait for a value
    // above 0 rules out.
    auto lastBrake = [&] {
        const auto brakes = machine.brakes();
        return brakes.empty() ? -1 : int(brakes.back());
    };
    HLDXSetGradeValue(0.0f, 0);
    ASSERT_TRUE(eventually([&] { return lastBrake() > 0 && HLDXGetWatts(0) > 0; }));
    // Each change comes within half a second of the last power computation, at a speed
    // that holds: it waits for the power model, then reaches the brake.
    int brake = lastBrake();
    for (const float grade : {8.0f, 0.0f, 8.0f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "grade " << grade << " after brake " << brake);
        // Compares with the byte before the change, not with a fixed value: a climb must raise the
        // brake and the return to flat must lower it.
        auto followed = [&] { return grade > 0 ? lastBrake() > brake : lastBrake() < brake; };
        const uint32_t changed = clock.milliseconds();
        HLDXSetGradeValue(grade, 0);
        // The result is dropped on purpose: the wait also ends after 2000 ms of clock time, and
        // the assertion that follows decides whether the brake moved.
        eventually([&] { return followed() || clock.milliseconds() - changed > 2000; }, 20000);
        ASSERT_TRUE(followed());
        brake = lastBrake();
    }
}

// The toggle button reports 2, then 1 once the 100 ms window has passed.
TEST_F(AxiomPowerTrain, ToggleButtonAlternates) {
    startOnTheConsole(31);
    machine.press(0x08, 1);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 2; }));
    // Seeing 0 shows that the window has closed, so the next press counts as a new one and gives
    // the other value.
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 0; }));
    machine.press(0x08, 1);
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 1; }));
}

TEST_F(AxiomPowerTrain, WithoutACourseNothingIsDecodedButBrakesGoOut) {
    machine.setPulses(10, 75, 50);
    ComStuffSetDeviceID(3);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    machine.press(0x04, 1);
    // More than ten brake bytes prove that the loop has been running for a while with pulses
    // coming in, so the zero speed below is not just a reading taken too early.
    ASSERT_TRUE(eventually([&] { return machine.brakes().size() > 10; }));
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
}

TEST_F(AxiomPowerTrain, SilentTrainerDoesNotConnect) {
    machine.answerHandshake(false);
    ComStuffSetDeviceID(3);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    // A refused start must also give the port back, not just return an error.
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    EXPECT_TRUE(fakes::logHas(prefix, "did not answer its hand-shake"));
}

}  // namespace
