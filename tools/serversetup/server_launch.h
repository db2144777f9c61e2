#pragma once

#include "tools/serversetup/server_command_line.h"

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace mv2::serversetup {

// Where the main programs are and where they run.
struct ProgramPlace {
    std::filesystem::path programFolder;  // the launcher's own folder unless given
    std::filesystem::path workingFolder = ".";
};

// A port text as the framework converts it: an optional sign and decimal digits,
// within the int range; nothing for any other text.
std::optional<int> PortFromText(const std::string& text);

// Why a launch cannot hand these values on (a session name or password too long
// for the main program); nothing when it can.
std::optional<std::string> LaunchProblem(const ServerLaunch& launch);

struct LaunchOutcome {
    pid_t pid = -1;
    std::string error;  // empty when the program started
};

// Starts the main program of the sport and edition as a dedicated server.
LaunchOutcome LaunchMainProgram(int sport, bool ktEdition, const ServerLaunch& launch, const ProgramPlace& place);

}  // namespace mv2::serversetup
