/*
 * Checks how the program reads its command line, in two parts. ApplyServerOptions is run on a
 * prepared settings structure, and the tests compare the changed fields and the lines it logged.
 * The switches and the script path are then read from CommandLine itself, with lines in which a
 * value looks like a switch. The cases are tables, and each runs under a trace with its name or
 * line, so a failure shows which one it was.
 */
#include "mainapp/src/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace mv2::mainapp {
namespace {

// Splits at white space only and knows no quotes, so a value with a space in it cannot be written
// this way; the option tests pass their arguments as a list instead.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// What one run leaves behind: the settings after it and the lines it logged, one for each refused
// value in the cases below.
struct Applied {
    _GlobalDataStruct global;
    std::vector<std::string> log;
};

// Works on a copy of the start settings, so cases that share one start do not affect each other.
Applied applyOptions(std::vector<std::string> arguments, const _GlobalDataStruct& start = {}) {
    Applied a;
    a.global = start;
    ApplyServerOptions(CommandLine(std::move(arguments)), a.global,
                       [&a](const std::string& line) { a.log.push_back(line); });
    return a;
}

TEST(ServerOptions, TheLaunchersCommandLineSetsEveryValue) {
    // The text values carry their own quote characters, which the parser has to remove. The 1110
    // is in minutes after midnight, 18:30.
    const Applied a = applyOptions({"-w", "+host", "27520", "+name", "\"dummyname\"", "+hostname",
                                    "\"Evening Row (voice-over-net)\"", "+password", "\"s3cret\"", "+maxplayers", "12",
                                    "+dpvoice", "1", "+starttime", "1110", "+serveronly"});
    EXPECT_EQ(a.global.GSHostPort, 27520);
    EXPECT_EQ(a.global.GSHostIP, "") << "+host hosts";
    EXPECT_EQ(a.global.GSPlayerName, "dummyname") << "quotes go";
    EXPECT_EQ(a.global.GSGameName, "Evening Row (voice-over-net)");
    EXPECT_EQ(a.global.GSPassword, "s3cret");
    EXPECT_EQ(a.global.GSMaxPlayers, 12);
    EXPECT_EQ(a.global.GSVoice, 1);
    EXPECT_EQ(a.global.GSServerStartTime, 1110);
    EXPECT_TRUE(a.global.GSServerSetupLaunched);
    EXPECT_FALSE(a.global.LANServerMode);
    // An empty log means that no value was refused.
    EXPECT_TRUE(a.log.empty());
}

// Every field starts with a value of its own, so a case can tell a field that was left alone from
// one that was reset.
TEST(ServerOptions, KeysAndValuesCaseByCase) {
    _GlobalDataStruct before;
    before.GSHostIP = "10.0.0.9";
    before.GSHostPort = 1234;
    before.GSMaxPlayers = 8;
    before.GSPlayerName = "kept";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void(const Applied&)> check;
    };
    // The bounds show in the numbers: maxplayers 1 rises to 2, and 0 and 40 both end at 32. A day
    // has 1440 minutes, so 1439 would be the last start time within it, and 1440 gives 0.
    const Case cases[] = {
        {"hostname never sets the port",
         {"+hostname", "Two Words"},
         [](const Applied& a) {
             EXPECT_EQ(a.global.GSGameName, "Two Words");
             // "+hostname" begins with "+host", so a plain prefix match would take the name for a
             // port; the 1234 from the start must survive.
             EXPECT_EQ(a.global.GSHostPort, 1234);
             EXPECT_EQ(a.global.GSHostIP, "10.0.0.9");
         }},
        {"connect with a port",
         {"+connect", "192.168.1.5:2000"},
         [](const Applied& a) {
             EXPECT_EQ(a.global.GSHostIP, "192.168.1.5");
             EXPECT_EQ(a.global.GSHostPort, 2000);
             // Connecting also resets the player limit, from 8 to 0. The next case shows that
             // without a colon neither the address nor the limit is touched.
             EXPECT_EQ(a.global.GSMaxPlayers, 0);
         }},
        {"connect without a colon changes nothing",
         {"+connect", "192.168.1.5"},
         [](const Applied& a) {
             EXPECT_EQ(a.global.GSHostIP, "10.0.0.9");
             EXPECT_EQ(a.global.GSMaxPlayers, 8);
         }},
        {"maxplayers 0 is 32", {"+maxplayers", "0"}, [](const Applied& a) { EXPECT_EQ(a.global.GSMaxPlayers, 32); }},
        {"maxplayers 1 is 2", {"+maxplayers", "1"}, [](const Applied& a) { EXPECT_EQ(a.global.GSMaxPlayers, 2); }},
        {"maxplayers 40 is bounded to 32",
         {"+maxplayers", "40"},
         [](const Applied& a) { EXPECT_EQ(a.global.GSMaxPlayers, 32); }},
        {"keys ignore case and match a longer word",
         {"+MAXPLAYERSX", "5", "+lan"},
         [](const Applied& a) {
             // The X at the end does no harm: the argument only has to begin with the key, in
             // either case.
             EXPECT_EQ(a.global.GSMaxPlayers, 5);
             EXPECT_TRUE(a.global.LANServerMode);
         }},
        {"a key without a value takes none",
         {"+name", "+host", "27520"},
         [](const Applied& a) {
             EXPECT_EQ(a.global.GSPlayerName, "kept") << "+host is no name";
             EXPECT_EQ(a.global.GSHostPort, 27520) << "and the next key still counts";
             // The one line is for "+name", which found another key where its value should be.
             EXPECT_EQ(a.log.size(), 1u);
         }},
        {"a key at the end takes none", {"+password"}, [](const Applied& a) { EXPECT_EQ(a.global.GSPassword, ""); }},
        {"a name longer than its field is refused",
         {"+name", std::string(101, 'n')},
         [](const Applied& a) {
             // The field holds 100 characters. One of 101 is refused whole, not cut, and the old
             // name stays.
             EXPECT_EQ(a.global.GSPlayerName, "kept");
             EXPECT_EQ(a.log.size(), 1u);
         }},
        {"a name that fits its field",
         {"+name", std::string(100, 'n')},
         [](const Applied& a) { EXPECT_EQ(a.global.GSPlayerName, std::string(100, 'n')); }},
        {"a port that is no number or no port",
         {"+host", "http", "+connect", "h:99999"},
         [](const Applied& a) {
             EXPECT_EQ(a.global.GSHostPort, 1234);
             // The address "h" is not taken either: a bad port refuses the whole "+connect" value.
             // Each of the two refusals logs its own line.
             EXPECT_EQ(a.global.GSHostIP, "10.0.0.9");
             EXPECT_EQ(a.log.size(), 2u);
         }},
        {"a start time past midnight",
         {"+starttime", "1440"},
         [](const Applied& a) { EXPECT_EQ(a.global.GSServerStartTime, 0); }},
        {"a value that holds a plus sign later",
         {"+hostname", "a+b"},
         [](const Applied& a) { EXPECT_EQ(a.global.GSGameName, "a+b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(applyOptions(c.arguments, before));
    }
}

// A switch may sit anywhere inside an argument, so the values of keys and the script's path have
// to be left out of the search. The lines pair real switches with values that contain the same
// letters.
TEST(CommandLineSwitches, AreFoundInsideArgumentsButNotInsideValues) {
    struct Case {
        const char* line;
        bool windowed, serverOnly, spectator;
    };
    const Case cases[] = {
        {"-w", true, false, false},
        {"/W", true, false, false},
        {"/opt/rides-w/x", true, false, false},  // a launcher's switch may sit inside another argument
        {"+hostname my-web +name a/w", false, false, false},
        {"+hostname serveronly", false, false, false},
        {"+serveronly", false, true, false},
        {"serveronly", false, true, false},
        {"-spectator +name -w", false, false, true},                    // "-w" is the name: no key takes it as a switch
        {"--menu-script /tmp/ride-w/serveronly", false, false, false},  // nor is a script's path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandLine line(words(c.line));
        EXPECT_EQ(line.windowed(), c.windowed);
        EXPECT_EQ(line.serverOnly(), c.serverOnly);
        EXPECT_EQ(line.has("-spectator"), c.spectator);
    }
    // Server options need the plus sign: "-lan" is none, while "+LAN" counts in capitals too.
    EXPECT_FALSE(CommandLine(words("-w -lan")).hasServerOptions());
    EXPECT_TRUE(CommandLine(words("-w +LAN")).hasServerOptions());
    EXPECT_TRUE(CommandLine(words("--help")).help());
    EXPECT_FALSE(CommandLine(words("+name --help")).help()) << "a name is no switch";
    // The path contains "-w" itself and must come back unchanged.
    EXPECT_EQ(CommandLine(words("-w --menu-script /tmp/ride-w/script.txt")).menuScript(), "/tmp/ride-w/script.txt");
    EXPECT_EQ(CommandLine(words("-w --menu-script")).menuScript(), "") << "a switch without its file";
}

}  // namespace
}  // namespace mv2::mainapp
