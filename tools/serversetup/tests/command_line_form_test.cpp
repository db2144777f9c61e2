/*
 * Tests the launcher driven by options alone, from reading the arguments to the program it starts.
 * Launches go through the fixture's run, which parses the arguments, expects no parse error and
 * launches with the fixture's folders. The tests then compare the started program's arguments and
 * the stored values with what the options ask for. Launches within one test share the stored
 * values and the error stream, so their order matters.
 */
#include "tools/serversetup/command_line_form.h"

#include "tools/serversetup/tests/launcher_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mv2::serversetup {
namespace {

namespace fs = std::filesystem;

using testing::kCurrentRowKey;

class CommandLineFormTest : public testing::LauncherTest {
protected:
    // Points the launch at the fixture's folders, and the port probe at loopback, starting from
    // the fixture's port.
    HeadlessPlace place() {
        HeadlessPlace p;
        p.coursesFile = workFolder / "Courses.txt";
        p.place = {programs, workFolder};
        p.probeAddress = "127.0.0.1";
        p.firstProbePort = freePort;
        return p;
    }
    int run(const std::vector<std::string>& arguments, pid_t* started) {
        const CommandLineForm form = ReadCommandLineForm(arguments);
        EXPECT_EQ(form.error, "");
        // The stream err is not cleared between runs, so it gathers the messages of all of them;
        // the tests search it for a part.
        return RunCommandLineForm(form, place(), err, started);
    }
    std::ostringstream err;
};

TEST_F(CommandLineFormTest, OptionsSetTheFormsValuesAndTheLaunchStoresAndStartsAsTheFormDoes) {
    writeCourses("[Row Courses]\nRW2-001=Harbour\nRW2-002=River\n[RW2-002]\nNumAltPaths=1\nAltPathName01=Weir\n");
    // Sport 2 is the rowing one, so together with -ktw the program to expect is MV2KTRow.
    store(kCurrentRowKey, "Sport", 2);
    // Quotes, blanks and shell characters must reach the program as one unchanged argument.
    const std::string password = "x\"; rm -rf ~; \"";
    pid_t pid = -1;
    // "-n" in a value selects no sport; the switches are the arguments outside options.
    ASSERT_EQ(run({"-ktw",          "--session-name",
                   "Club -n -ktb",  "-CommonAppData",
                   "--password",    password,
                   "--port",        "31000",
                   "--max-players", "16",
                   "--voice",       "on",
                   "--static-ip",   "on",
                   "--start-time",  "12:15 AM",
                   "--course",      "2",
                   "--path",        "1"},
                  &pid),
              0)
        << err.str();
    const auto started = startedWith(pid);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, (programs / "MV2KTRow").string());
    // The voice and port notes are added to the name in the argument only; the stored name stays
    // bare. 12:15 AM arrives as 15 minutes.
    EXPECT_EQ(started->arguments,
              (std::vector<std::string>{"-w", "+host", "31000", "+name", "dummyname", "+hostname",
                                        "Club -n -ktb (voice-over-net) (on UDP Port: 31000)", "+password", password,
                                        "+maxplayers", "16", "+dpvoice", "1", "+starttime", "15", "+serveronly"}));
    EXPECT_EQ(storedText(kCurrentRowKey, "GSLaunchSessionName"), "Club -n -ktb");
    // 16 players are stored as 14, and course 2, counted from 1 on the command line, as index 1.
    EXPECT_EQ(storedInt(kCurrentRowKey, "GSLaunchMaxPlayersMinusTwo"), 14);
    EXPECT_EQ(storedInt(kCurrentRowKey, "IHaveAStaticIP"), 1);
    EXPECT_EQ(storedInt(kCurrentRowKey, "CourseID"), 1);
    EXPECT_EQ(storedInt(std::string(kCurrentRowKey) + "RW2-002\\", "AltPathIndex"), 1);

    // Launched again with the stored values alone: a probed port, no password.
    ASSERT_EQ(run({"-ktw", "-CommonAppData", "--launch"}, &pid), 0) << err.str();
    const auto again = startedWith(pid);
    ASSERT_TRUE(again);
    ASSERT_GE(again->arguments.size(), 3u);
    const std::string port = again->arguments[2];
    EXPECT_TRUE(probedPort(port)) << port;
    // The start time is not carried over either and falls back to 0, while name, voice and player
    // count come from the first launch.
    EXPECT_EQ(again->arguments,
              (std::vector<std::string>{"-w", "+host", port, "+name", "dummyname", "+hostname",
                                        "Club -n -ktb (voice-over-net) (on UDP Port: " + port + ")", "+maxplayers",
                                        "16", "+dpvoice", "1", "+starttime", "0", "+serveronly"}));
}

TEST_F(CommandLineFormTest, RefusedValuesNameTheirOptionAndStartNothing) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--port", "999"}, "--port: 999 is not a number from 1000 to 65535"},
        {{"--port", "abc"}, "--port: abc is not a number"},
        {{"--max-players", "33"}, "--max-players: 33"},
        {{"--voice", "yes"}, "--voice: yes is neither on nor off"},
        {{"--start-time", "25:00"}, "--start-time: 25:00 is no time"},
        {{"--frobnicate", "1"}, "unknown option --frobnicate"},
        {{"--session-name"}, "--session-name needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const CommandLineForm form = ReadCommandLineForm(c.arguments);
        // Only a part is matched, so a message may go on after the text in the table.
        EXPECT_NE(form.error.find(c.error), std::string::npos) << form.error;
    }
    // Values that only the courses and the main program can refuse.
    pid_t pid = -1;
    // This test writes no courses, so there is no course 1 to select. Refused values return 2.
    EXPECT_EQ(run({"--course", "1"}, &pid), 2);
    EXPECT_NE(err.str().find("no course 1"), std::string::npos);
    EXPECT_EQ(run({"--session-name", std::string(201, 's')}, &pid), 2);
    EXPECT_NE(err.str().find("session name is too long"), std::string::npos);
    // With the program file gone the values pass and the start itself fails, which returns 1
    // instead of 2. The pid keeps its -1 through all three runs.
    fs::remove(programs / "MV2Bike");
    EXPECT_EQ(run({"--launch"}, &pid), 1);
    EXPECT_NE(err.str().find("The server was not started"), std::string::npos);
    EXPECT_EQ(pid, -1);
}

TEST_F(CommandLineFormTest, HelpListsEveryOption) {
    EXPECT_TRUE(ReadCommandLineForm({"--help"}).help);
    const std::string help = CommandLineHelp();
    // The list is kept by hand, so a new option is covered only once it is added here.
    for (const char* option : {"--port", "--session-name", "--password", "--max-players", "--voice", "--static-ip",
                               "--start-time", "--course", "--path", "--launch", "-ktn", "-CommonAppData"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace mv2::serversetup
