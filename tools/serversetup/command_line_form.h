#pragma once

#include "tools/serversetup/launcher_switches.h"
#include "tools/serversetup/server_launch.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mv2::serversetup {

// The launcher without its form, for servers without a display: options set the
// values the form shows, the rest come from the settings as the form would load
// them, and the launch stores them and starts the main program the same way.
struct CommandLineForm {
    bool help = false;
    bool launch = false;  // any option but --help asks for the launch
    std::optional<int> port;
    std::optional<std::string> sessionName;
    std::optional<std::string> password;
    std::optional<int> maxPlayers;
    std::optional<bool> voice;
    std::optional<bool> staticIp;
    std::optional<int> startMinutes;
    std::optional<int> courseNumber;  // 1 = the first course of the sport
    std::optional<int> pathIndex;     // 0 = the entire course
    // The arguments that are no option or option value: where the launcher's own
    // switches ("-n", "-ktw", "-CommonAppData", ...) are looked for.
    std::string switchText;
    std::string error;  // why the arguments were refused; empty when they were not
};

CommandLineForm ReadCommandLineForm(const std::vector<std::string>& arguments);

// What --help prints.
std::string CommandLineHelp();

struct HeadlessPlace {
    std::filesystem::path coursesFile = "Courses.txt";
    ProgramPlace place;
    const char* probeAddress = nullptr;
    int firstProbePort = 27520;
};

// Runs a launch without the form: 0 when the main program started, 1 when it did
// not, 2 when a value is refused; what went wrong goes to `err`.
int RunCommandLineForm(const CommandLineForm& form, const HeadlessPlace& where, std::ostream& err,
                       pid_t* started = nullptr);

}  // namespace mv2::serversetup
