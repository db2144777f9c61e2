// Sessions with the Hollmar ergometers on a simulated machine.

#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/hollmar_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

// Runs the library against a simulated Hollmar machine. start() sets the library up from the
// beginning, so a test can call it again after MovantrisComStop, and returns the code of
// MovantrisComStart. sentPower() waits until the latest load that reached the machine is the given
// one; earlier loads do not count.
class Hollmar : public fakes::SerialMachineSession<mv2::testing::HollmarSim> {
protected:
    int start(int sport, int code) {
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetSport(sport);
        ComStuffSetDeviceID(code);
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
        HLDXSetCourseIsLoaded(true);
        return MovantrisComStart(true, true);
    }
    bool sentPower(int watts) {
        return eventually([&] {
            const std::vector<int> p = machine.powers();
            return !p.empty() && p.back() == watts;
        });
    }
};

TEST_F(Hollmar, RecordsGiveCadenceAndThePowerOfEachModel) {
    // The fields are separated by tabs, heart rate first and cadence second. Code 13 takes its
    // power from the fifth field and code 33 from the eighth, hence the two different numbers.
    machine.setRecord("0\t60\t0\t0\t120\t0\tx\t110");
    struct Case {
        int code, watts;
    };
    for (const Case& c : {Case{13, 120}, Case{33, 110}}) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(start(0, c.code), 0);
        EXPECT_TRUE(eventually([&] { return HLDXGetCadence(0) == 60 && HLDXGetWatts(0) == c.watts; }));
        EXPECT_EQ(HLDXGetHR(0), 0);
        EXPECT_GT(HLDXGetSpeed(0), 0.0f) << "the speed of the cadence in the virtual gear";
        ASSERT_TRUE(eventually([&] { return !machine.powers().empty() && machine.powers().back() >= 25; }))
            << "a load of at least 25 W while a course is loaded";
        // Ends this session so that the next code can be started on the same port.
        MovantrisComStop();
    }
    // The machine reads its port in its own time; without this wait the last commands could be
    // missing from the list.
    ASSERT_TRUE(machineCaughtUp());
    const std::vector<std::string> commands = machine.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "CM"), commands.end()) << "the Vantor starts with CM";
    EXPECT_EQ(commands.back(), "PW0025") << "and is left at 25 W";

    machine.acknowledgeCommandMode(0);
    EXPECT_EQ(start(0, 33), 102) << "a Vantor that never acknowledges does not start";
}

// Fields as the machine pads them are read as its patterns read them, and a
// line that is no record ends the receive turn: the next question goes out at
// once instead of after three seconds without a record.
TEST_F(Hollmar, PaddedFieldsAreReadAndARefusedLineEndsTheTurn) {
    machine.setRecord("80\t 65\t 0\t 0\t 120\t 0\tx\t 110");
    ASSERT_EQ(start(0, 13), 0);
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) == 80 && HLDXGetCadence(0) == 65 && HLDXGetWatts(0) == 120; }));

    machine.setRecord("no\trecord");
    // The log line shows that the unreadable record has arrived, so the questions measured below
    // come after it.
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "Hollmar ergometer sends data that cannot be read"); }));
    // The PW command that sets the load is also the question for a record, so its arrival times
    // show how soon the library asks again.
    const auto questionTimes = [&] {
        std::vector<uint32_t> times;
        for (const auto& arrival : machine.pty().arrivals())
            if (arrival.data.size() >= 2 && arrival.data[0] == 'P' && arrival.data[1] == 'W')
                times.push_back(arrival.atMs);
        return times;
    };
    const size_t before = questionTimes().size();
    ASSERT_TRUE(eventually([&] { return questionTimes().size() >= before + 4; }));
    const std::vector<uint32_t> times = questionTimes();
    // times[before] is the first of the new questions, so the gaps start one later; four new
    // questions give at least three gaps.
    for (size_t i = before + 1; i < times.size(); ++i) EXPECT_LT(times[i] - times[i - 1], 500u) << i;
}

TEST_F(Hollmar, TreadmillPowerFollowsTheGrade) {
    // The third field is the speed in tenths of km/h: 100 is 10 km/h, or 6.21 mph.
    machine.setRecord("0\t0\t100\t0\t0\t0\tx\t0");
    ASSERT_EQ(start(1, 113), 0);
    EXPECT_TRUE(eventually([] { return std::fabs(HLDXGetSpeed(0) - 6.21f) < 1e-3f; }));
    HLDXSetGradeValue(2.0f, 0);
    EXPECT_TRUE(sentPower(150));
    HLDXSetGradeValue(-1.0f, 0);
    EXPECT_TRUE(sentPower(75));
    // From 2 % to -1 % the load fell by 25 W per percent. On that line -5 % would come out below
    // zero, so the load is held at 25 W.
    HLDXSetGradeValue(-5.0f, 0);
    EXPECT_TRUE(sentPower(25));
}

TEST_F(Hollmar, ImplausibleRecordsAreIgnoredAndSilenceStoresZeros) {
    machine.setRecord("120\t60\t0\t0\t120\t0\tx\t110");
    ASSERT_EQ(start(0, 13), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 60 && HLDXGetHR(0) == 120; }));
    // A cadence of 185 or below zero drops the whole record, and the values of the last good one
    // stay.
    for (const char* implausible : {"120\t185\t0\t0\t120\t0\tx\t110", "120\t-60\t0\t0\t120\t0\tx\t110"}) {
        machine.setRecord(implausible);
        const size_t asked = machine.commands().size();
        // Several further questions have to go out first, so that the implausible record has been
        // sent and read before the check.
        ASSERT_TRUE(eventually([&] { return machine.commands().size() > asked + 3; }));
        EXPECT_EQ(HLDXGetCadence(0), 60) << implausible << " is no record";
    }

    machine.setRecord("garbage\tline");
    // An unreadable line is logged as such but does not count as an answer: the values still fall
    // to 0, and the silence is logged as well.
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "Hollmar ergometer sends data that cannot be read"); }));
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 0 && HLDXGetHR(0) == 0 && HLDXGetWatts(0) == 0; }))
        << "three seconds without a valid record";
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Hollmar ergometer"); }));
}

TEST_F(Hollmar, AquastrideAsksStAndEs3InTurn) {
    machine.setRecord("130\t0\t0\t0\t0\t0\tx\t0");
    // ST gives the heart rate; ES3 gives the cadence in its third field and the power in its
    // sixth.
    machine.setEs3Record("0\t0\t24\t0\t0\t180\t0\t0\tok");
    ASSERT_EQ(start(2, 304), 0);
    // The speed comes from the power: 5.645 * 0.6934 * 2.2356 is about 8.75 mph. The exponent has
    // to stay 0.3333, since an exact third would shift the result by about 0.0015, more than the
    // tolerance.
    const float expected = std::pow(180.0f, 0.3333f) * 0.6934f * 2.2356f;
    EXPECT_TRUE(eventually([&] {
        return HLDXGetHR(0) == 130 && HLDXGetCadence(0) == 24 && std::fabs(HLDXGetSpeed(0) - expected) < 1e-3f;
    }));
    EXPECT_EQ(HLDXGetWatts(0), 180);
    // Four commands have to be there before the first four are copied below.
    ASSERT_TRUE(eventually([&] { return machine.commands().size() >= 4; }));
    const std::vector<std::string> commands = machine.commands();
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
              (std::vector<std::string>{"ST", "ES3", "ST", "ES3"}));
    EXPECT_TRUE(machine.powers().empty()) << "the rower takes no load";
}

}  // namespace
