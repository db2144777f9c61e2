/*
 * Checks the parts of the launcher that need no form and no started program: reading the switches,
 * converting start times, listing courses and paths, and building the server's arguments. Each
 * test calls its functions directly and compares plain values. The sport number ties the parts
 * together: 0 is bike, 1 run and 2 row, and it picks the registry key, the course section and the
 * main program.
 */
#include "platform/ini/ini.h"
#include "tools/serversetup/course_lists.h"
#include "tools/serversetup/launcher_switches.h"
#include "tools/serversetup/server_command_line.h"
#include "tools/serversetup/server_launch.h"
#include "tools/serversetup/start_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv2::serversetup {
namespace {

// The order of the table decides, not the order in the line: "-ktw -n" gives sport 1 without KT,
// although -ktw stands first. The last row shows that the key scheme switch also counts inside a
// longer word, and that it changes only the key path, leaving sport and title alone.
TEST(LauncherSwitches, TheFirstSportSwitchInTheTablesOrderCountsAndTheKeySchemeIsApart) {
    struct Case {
        const char* line;
        int sport;
        bool kt;
        const char* key;
    } cases[] = {
        {"", 0, false, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2\\"},
        {"-n", 1, false, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Run\\"},
        {"-w", 2, false, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Row\\"},
        {"-ktb", 0, true, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2\\"},
        {"-ktn", 1, true, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Run\\"},
        {"-ktw", 2, true, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Row\\"},
        {"-ktw -n", 1, false, "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Run\\"},
        {"-ktw -CommonAppData", 2, true, "SOFTWARE\\Trelvan\\Movantris2Row\\"},
        {"x-CommonAppDatax", 0, false, "SOFTWARE\\Trelvan\\Movantris2\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const LauncherSwitches s = ReadLauncherSwitches(c.line);
        EXPECT_EQ(s.sportSwitch, c.sport);
        EXPECT_EQ(s.ktEdition, c.kt);
        EXPECT_EQ(BaseKeyPath(s), c.key);
        EXPECT_EQ(ApplicationTitle(s),
                  c.kt ? "Movantris 2 KT GameSpy Server Setup" : "Movantris 2 GameSpy Server Setup");
    }
}

// Hour 12 counts as 0 before AM or PM is applied, so 12:15 AM is 15 and 12:45 PM is 12 * 60 + 45 =
// 765. Outer spaces, small letters and a one-digit hour pass; a one-digit minute, hour 00 or 13,
// minute 60 and trailing characters are refused.
TEST(StartTime, PickerTextsAndMinutesAfterMidnight) {
    struct Case {
        const char* text;
        int minutes;  // -1: refused
    } cases[] = {
        {"12:00 AM", 0},   {"01:30 PM", 810}, {"12:15 AM", 15},  {"12:45 PM", 765}, {"11:59 PM", 1439},
        {" 1:05 am ", 65}, {"1:5 PM", -1},    {"13:00 PM", -1},  {"00:10 AM", -1},  {"10:60 AM", -1},
        {"10:30", -1},     {"10:30 XM", -1},  {"10:30 PMx", -1}, {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<int> m = ParseStartTime(c.text);
        // No time after midnight is negative, so -1 can stand for an empty result.
        EXPECT_EQ(m.value_or(-1), c.minutes);
    }
    EXPECT_EQ(FormatStartTime(0), "12:00 AM");
    EXPECT_EQ(FormatStartTime(810), "01:30 PM");
    EXPECT_EQ(FormatStartTime(765), "12:45 PM");
    // Seven shares no factor with 60, so the round trip meets each minute of the hour in both
    // halves of the day.
    for (int minutes = 0; minutes < 1440; minutes += 7) EXPECT_EQ(ParseStartTime(FormatStartTime(minutes)), minutes);
}

TEST(CourseLists, NamesUpToTheFirstMissingKeyAndPathsOfTheCourseSection) {
    const ini::IniFile courses = ini::IniFile::parse(R"([Bike Courses]
BK2-001=Lake Loop
BK2-002=A Course Whose Name Runs Past Twenty-Nine
BK2-004=Never Reached
[Row Courses]
RW2-001=Harbour
[BK2-002]
NumAltPaths=3
AltPathDefaultName=Whole Lake
AltPathName01=North Shore
AltPathName03=South Shore
[BK2-001]
NumAltPaths=-4
AltPathDefaultName=
[RW2-001]
NumAltPaths=500
)");
    // BK2-003 is missing, so the list stops before BK2-004. The second name is cut to 29
    // characters.
    EXPECT_EQ(LoadCourseNames(courses, 0), (std::vector<std::string>{"Lake Loop", "A Course Whose Name Runs Past"}));
    EXPECT_EQ(LoadCourseNames(courses, 2), std::vector<std::string>{"Harbour"});
    EXPECT_TRUE(LoadCourseNames(courses, 1).empty());
    EXPECT_TRUE(LoadCourseNames(courses, -1).empty());

    CoursePaths p = LoadPathNames(courses, 0, 1);
    // The count is NumAltPaths plus the whole course, 3 + 1 = 4. AltPathName02 is missing and is
    // passed over without ending the list, so there are fewer names than the count says.
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.names, (std::vector<std::string>{"Whole Lake", "North Shore", "South Shore"}));
    p = LoadPathNames(courses, 0, 0);  // held at -1: no path at all
    EXPECT_EQ(p.count, 0);
    EXPECT_TRUE(p.names.empty());
    EXPECT_EQ(LoadPathNames(courses, 2, 0).count, 100);  // held at 99 further paths
    // A file that cannot be loaded acts like one without sections: one path under the built-in
    // name.
    p = LoadPathNames(ini::IniFile::load("/no/such/Courses.txt"), 0, 0);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.names, std::vector<std::string>{"Entire Course"});
}

TEST(ServerCommandLine, OneArgumentPerValueInTheMainProgramsOrder) {
    ServerLaunch defaults;
    defaults.sessionName = "Movantris Trelvan Server";
    EXPECT_EQ(ServerArguments(defaults),
              (std::vector<std::string>{"-w", "+host", "27520", "+name", "dummyname", "+hostname",
                                        "Movantris Trelvan Server (on UDP Port: 27520)", "+maxplayers", "8",
                                        "+starttime", "0", "+serveronly"}));
    // Password and voice add their pairs only when set, and "a b" stays a single argument.
    ServerLaunch full;
    full.port = 31000;
    full.sessionName = "Club";
    full.voice = true;
    full.password = "a b";
    full.maxPlayers = 32;
    full.startMinutes = 765;
    EXPECT_EQ(ServerArguments(full),
              (std::vector<std::string>{"-w", "+host", "31000", "+name", "dummyname", "+hostname",
                                        "Club (voice-over-net) (on UDP Port: 31000)", "+password", "a b", "+maxplayers",
                                        "32", "+dpvoice", "1", "+starttime", "765", "+serveronly"}));

    EXPECT_EQ(MainProgramName(0, true), "MV2KTBike");
    EXPECT_EQ(MainProgramName(1, true), "MV2KTRun");
    EXPECT_EQ(MainProgramName(2, false), "MV2Row");
    EXPECT_EQ(MainProgramName(1, false), "MV2Run");
    EXPECT_FALSE(MainProgramName(3, true));
    EXPECT_FALSE(MainProgramName(-1, false));

    // A name of exactly the greatest length passes; a password one character over its limit is
    // reported as a problem.
    ServerLaunch tooLong;
    tooLong.sessionName = std::string(kMaxSessionNameLength, 'n');
    EXPECT_FALSE(LaunchProblem(tooLong));
    tooLong.password = std::string(kMaxPasswordLength + 1, 'p');
    EXPECT_TRUE(LaunchProblem(tooLong));
}

TEST(ServerCommandLine, PortTextsConvertOnlyWhenTheyAreWholeNumbers) {
    EXPECT_EQ(PortFromText("27520"), 27520);
    EXPECT_EQ(PortFromText("-5"), -5);
    EXPECT_EQ(PortFromText("70000"), 70000);  // not refused: the operator's choice
    // The whole text has to convert, so leading spaces, trailing letters and values too large for
    // an int are refused.
    for (const char* bad : {"", "abc", "27520x", " 27520", "2 7", "+-1", "99999999999"}) {
        EXPECT_FALSE(PortFromText(bad)) << bad;
    }
}

}  // namespace
}  // namespace mv2::serversetup
