/*
 * Launches the server without the setup form, in two steps. ReadCommandLineForm turns the
 * arguments into optional values; RunCommandLineForm fills the gaps from the stored settings or
 * from defaults, checks the result, stores it and starts the main program. An option left out
 * stays an empty optional, which is how the second step tells "not given" from a given zero or
 * empty text. RunCommandLineForm looks at neither `error` nor `help`, so its caller has to act on
 * both beforehand.
 */
#include "tools/serversetup/command_line_form.h"

#include "platform/ini/ini.h"
#include "tools/serversetup/course_lists.h"
#include "tools/serversetup/launcher_settings.h"
#include "tools/serversetup/server_report.h"
#include "tools/serversetup/setup_form.h"
#include "tools/serversetup/start_time.h"

namespace mv2::serversetup {

namespace {

// A players index counts from two players, so 6 means 8 players.
constexpr int kDefaultPlayersIndex = 6;
constexpr int kLowestGamePort = 1000;

std::optional<bool> onOff(const std::string& value) {
    if (value == "on") return true;
    if (value == "off") return false;
    return std::nullopt;
}

// Reads one option's value into the form; false with the form's error set when the
// value is refused.
bool takeValue(CommandLineForm& f, const std::string& option, const std::string& value) {
    // The numeric options share PortFromText and differ only in their bounds, both inclusive. A
    // refused number leaves the field as it was: --max-players 33 gives "--max-players: 33 is not
    // a number from 2 to 32".
    auto number = [&](std::optional<int>& field, int low, int high) {
        const std::optional<int> n = PortFromText(value);
        if (!n || *n < low || *n > high) {
            f.error =
                option + ": " + value + " is not a number from " + std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        field = *n;
        return true;
    };
    // Unlike `number`, this empties the field when the value is refused. The test is on has_value,
    // since a valid "off" is also false.
    auto flag = [&](std::optional<bool>& field) {
        field = onOff(value);
        if (!field) f.error = option + ": " + value + " is neither on nor off";
        return field.has_value();
    };
    if (option == "--port") return number(f.port, kLowestGamePort, 65535);
    if (option == "--max-players") return number(f.maxPlayers, 2, 32);
    if (option == "--course") return number(f.courseNumber, 1, 999);
    if (option == "--path") return number(f.pathIndex, 0, 99);
    if (option == "--voice") return flag(f.voice);
    if (option == "--static-ip") return flag(f.staticIp);
    if (option == "--session-name") {
        f.sessionName = value;
        return true;
    }
    if (option == "--password") {
        f.password = value;
        return true;
    }
    if (option == "--start-time") {
        f.startMinutes = ParseStartTime(value);
        if (!f.startMinutes) f.error = option + ": " + value + " is no time of the form hh:mm AM or hh:mm PM";
        return f.startMinutes.has_value();
    }
    f.error = "unknown option " + option + " (see --help)";
    return false;
}

// The index in the list of `count` entries that the stored value names, or none.
int storedIndex(const std::optional<int>& stored, int fallback, int count) {
    // A stored value out of range gives -1, not the fallback, which stands in only for a value
    // never stored: with 3 entries, 5 gives -1 and a missing value gives the fallback.
    const int index = stored.value_or(fallback);
    return index >= 0 && index < count ? index : -1;
}

}  // namespace

CommandLineForm ReadCommandLineForm(const std::vector<std::string>& arguments) {
    CommandLineForm f;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help") {
            // Reading goes on after --help, so a bad option behind it still sets `error`.
            f.help = true;
            continue;
        }
        if (a == "--launch") {
            f.launch = true;
            continue;
        }
        // Anything without two leading dashes is kept as switch text, joined by single spaces:
        // "-n" and "-CommonAppData" become "-n -CommonAppData". Such arguments do not ask for a
        // launch by themselves.
        if (a.rfind("--", 0) != 0) {
            f.switchText += (f.switchText.empty() ? "" : " ") + a;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            f.error = a + " needs a value (see --help)";
            return f;
        }
        // The next argument is taken as the value whatever it looks like, so "--password --help"
        // sets the password to "--help". Advancing `i` here keeps the loop from reading the value
        // again as an argument of its own.
        if (!takeValue(f, a, arguments[++i])) return f;
        f.launch = true;
    }
    return f;
}

std::string CommandLineHelp() {
    return "Usage: MV2GameSpyServerSetup [SWITCHES] [OPTIONS]\n"
           "\n"
           "Starts the main program as a dedicated Internet race server. Without options the\n"
           "setup form opens; with any option the launch runs at once without the form: the\n"
           "values not given are the stored ones, as the form would show them, and the\n"
           "launch stores them as the form does.\n"
           "\n"
           "Switches (one of the first five; the first found in this order counts):\n"
           "  -n              the running edition's settings\n"
           "  -w              the rowing edition's settings\n"
           "  -ktb, -ktn, -ktw  the KT edition, for bike, running or rowing\n"
           "  -CommonAppData  the current settings keys instead of the former ones\n"
           "\n"
           "Options:\n"
           "  --port N            UDP port of the race traffic, 1000 to 65535 (the GameSpy\n"
           "                      port is N - 1000); default: the first free port from\n"
           "                      27520 in steps of 10\n"
           "  --session-name TEXT the session's name (at most 200 characters)\n"
           "  --password TEXT     the session's password; empty for no password check\n"
           "  --max-players N     2 to 32\n"
           "  --voice on|off      voice over the network\n"
           "  --static-ip on|off  this computer has a static IP address\n"
           "  --start-time TIME   race start, \"hh:mm AM\" or \"hh:mm PM\"; 12:00 AM lets every\n"
           "                      joiner start at once\n"
           "  --course N          the N-th course of the stored sport in Courses.txt\n"
           "  --path N            the course's path: 0 the entire course, 1.. the others\n"
           "  --launch            launch with the stored values alone\n"
           "  --help              this text\n"
           "\n"
           "Exit status: 0 the server started, 1 it did not, 2 a value was refused.\n";
}

int RunCommandLineForm(const CommandLineForm& f, const HeadlessPlace& where, std::ostream& err, pid_t* started) {
    if (started) *started = -1;
    const LauncherSwitches switches = ReadLauncherSwitches(f.switchText);
    // The switches choose the settings key; loading and saving below must use the same one.
    const std::string baseKey = BaseKeyPath(switches);

    // The form's first activation: a free port, then the stored values.
    const int probed = f.port ? 0 : FindFreeGamePort(where.firstProbePort, where.probeAddress);
    StoredChoices stored;
    LoadStoredChoices(baseKey, 0, stored);
    // A stored sport of 5 becomes -1 here. The course list is then empty, so the course is -1 too
    // and any --course is refused.
    const int sport = storedIndex(stored.sport, 0, 3);  // none for a sport the list lacks
    const ini::IniFile courses = ini::IniFile::load(where.coursesFile);
    const int courseCount = static_cast<int>(LoadCourseNames(courses, sport).size());
    int course = storedIndex(stored.courseId, 0, courseCount);
    if (f.courseNumber) {
        if (*f.courseNumber > courseCount) {
            err << "--course: there is no course " << *f.courseNumber << " of this sport in "
                << where.coursesFile.string() << "\n";
            return 2;
        }
        // Options count courses from 1, the lists from 0: --course 3 is index 2.
        course = *f.courseNumber - 1;
    }
    const int pathCount = static_cast<int>(LoadPathNames(courses, sport, course).names.size());
    // The stored path belongs to the stored course. When --course names one, the path starts again
    // at 0, the first in the list, instead of carrying over an index meant for another course.
    int path = storedIndex(f.courseNumber ? std::optional<int>(0) : stored.altPathIndex, 0, pathCount);
    if (f.pathIndex) {
        if (*f.pathIndex >= pathCount) {
            err << "--path: the course has no path " << *f.pathIndex << "\n";
            return 2;
        }
        path = *f.pathIndex;
    }
    int playersIndex = kDefaultPlayersIndex;
    // Indexes 0 to 30 stand for 2 to 32 players; a stored value outside them is ignored in favour
    // of the default. --max-players 16 becomes index 14, and adding 2 below gives 16 again.
    if (stored.maxPlayersIndex && *stored.maxPlayersIndex >= 0 && *stored.maxPlayersIndex <= 30)
        playersIndex = *stored.maxPlayersIndex;
    if (f.maxPlayers) playersIndex = *f.maxPlayers - 2;

    ServerLaunch launch;
    // A given port is used without probing. A probe result of 0 counts as no port found, and the
    // first probe port is then tried anyway.
    launch.port = f.port ? *f.port : (probed ? probed : where.firstProbePort);
    launch.sessionName = f.sessionName.value_or(stored.sessionName.value_or(kDefaultSessionName));
    launch.voice = f.voice.value_or(stored.voice.value_or(false));
    // Password and start time have no stored counterpart here: left out, they are empty and 0, and
    // neither is among the choices saved below.
    launch.password = f.password.value_or("");
    launch.maxPlayers = playersIndex + 2;
    launch.startMinutes = f.startMinutes.value_or(0);
    // The last check that can refuse a value comes before the save, so a refused launch leaves the
    // stored choices as they were.
    if (const std::optional<std::string> problem = LaunchProblem(launch)) {
        err << *problem << "\n";
        return 2;
    }

    ChoicesToSave save;
    save.sessionName = launch.sessionName;
    save.voice = launch.voice;
    save.maxPlayersIndex = playersIndex;
    save.staticIp = f.staticIp.value_or(stored.staticIp.value_or(false));
    // No option sets the profile name; the loaded one is passed on so that the save carries it
    // along.
    save.profileName = stored.profileName;
    save.courseId = course;
    save.sport = sport;
    save.altPathIndex = path;
    // Saving comes before the start, so the choices stay stored even if the main program does not
    // start. A failed save is only reported and does not stop the launch.
    if (!SaveStoredChoices(baseKey, save)) err << "The choices could not all be stored in the settings.\n";

    const LaunchOutcome outcome = LaunchMainProgram(sport, switches.ktEdition, launch, where.place);
    if (started) *started = outcome.pid;
    if (outcome.pid < 0) {
        err << "The server was not started: " << outcome.error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace mv2::serversetup
