// Sessions with the Brevix trainer on a simulated unit that the scan has to find.

#include "Ergolink/devices/brevix/brevix.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/brevix_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

// The scan reaches the silent terminal on COM3 before it finds the unit here.
constexpr int kUnitPort = 5;

// Moves the simulated unit away from port 1 and puts two decoys on lower ports, so that a start
// succeeds only if the scan passes over both. No COM port is set; the unit has to be found.
class Brevix : public fakes::SerialMachineSession<mv2::testing::BrevixSim> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        clock.watch(quiet);
        ports.unassign(1);
        ports.assign(kUnitPort, machine.pty().devicePath());
        // A file where a port is mapped, and a terminal that answers nothing.
        notATerminal = std::filesystem::path(prefix) / "not-a-port";
        // Creates the file with no content, so any byte the scan wrote to it would show in its
        // size.
        std::ofstream(notATerminal).flush();
        ports.assign(2, notATerminal.string());
        ports.assign(3, quiet.devicePath());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 19));  // "Brevix (USB prototype)"
        ComStuffSetBodyWeight(165, false);
    }
    // Keeps the commands that begin with BL, in the order sent, so a test can compare the whole
    // course of level changes without the other traffic.
    std::vector<std::string> levelCommands() const {
        std::vector<std::string> out;
        for (const std::string& c : machine.commands())
            if (c.rfind("BL", 0) == 0) out.push_back(c);
        return out;
    }

    // The clock belongs to the base class, so it exists before this member takes its address.
    mv2::testing::PtyMachine quiet{&clock};
    std::filesystem::path notATerminal;
};

TEST_F(Brevix, TheScanAsksOnlyTerminalsThatExistAndFindsTheUnit) {
    machine.set(220, 135, 245);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(brevixUnitId(), "BRX00042");
    EXPECT_EQ(std::filesystem::file_size(notATerminal), 0u) << "nothing is written to what is no serial port";
    // The command letter V (0x56) after a 0x01, then the digits 57, which equal 0x01 + 0x56 in
    // hex, and a carriage return.
    const mv2::testing::Bytes identify = mv2::testing::hexBytes("01 56 35 37 0D");
    mv2::testing::Bytes twice = identify;
    twice.insert(twice.end(), identify.begin(), identify.end());
    EXPECT_EQ(quiet.received(), twice) << "a terminal that does not answer is asked twice";
    EXPECT_TRUE(eventually([] {
        // The unit reports tenths of km/h: 220 is 22 km/h, and 220 x 0.0621 = 13.66 mph.
        return std::fabs(HLDXGetSpeed(0) - 220 * 0.0621f) < 1e-3f && HLDXGetHR(0) == 135 && HLDXGetWatts(0) == 245;
    }));
    const std::vector<std::string> commands = machine.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "V");
    EXPECT_EQ(commands[1], "BP0000") << "the loop starts the unit after its pause";
}

// 22 km/h and a target of 245 W + 0.2 x (772 - 245) at 14 %: the table asks
// for level 6; a unit at level 3 is stepped up one level per decision.
TEST_F(Brevix, TheLevelStepsOneAtATimeTowardTheTable) {
    machine.set(220, 135, 245);
    machine.setLevel(3);
    // The target works out at 245 + 0.2 x 527 = 350.4 W.
    HLDXSetGradeValue(14.0f, 0);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([&] { return machine.level() == 6; }));
    const uint32_t reachedAt = clock.milliseconds();
    // The loop runs on for 1500 ms after level 6 is reached, so a step too far or a repeated
    // command would appear in the list below.
    EXPECT_TRUE(eventually([&] { return clock.milliseconds() - reachedAt > 1500; }));
    EXPECT_EQ(levelCommands(), (std::vector<std::string>{"BL0004", "BL0005", "BL0006"}));
}

TEST_F(Brevix, NoUnitOnAnyPortGives102) {
    // The silent terminal and the plain file remain mapped. The log names COM3 alone, because the
    // file on COM2 is never asked.
    ports.unassign(kUnitPort);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    EXPECT_TRUE(fakes::logHas(prefix, "no Brevix unit answered (asked: COM3)"));
}

TEST_F(Brevix, ReportsThatFailTheirCheckStandTheRider) {
    machine.set(220, 135, 245);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 245; }));
    machine.spoilReports(true);
    // Unreadable reports bring the values down to zero; the last good ones are not held. Good
    // reports restore them without a new start.
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetWatts(0) == 0 && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "Brevix unit sends data that cannot be read"); }));
    machine.spoilReports(false);
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 245; }));
}

}  // namespace
