/*
 * Checks launch values and starts the main program for a sport. The three functions do not call
 * each other: LaunchMainProgram does not run LaunchProblem, so a caller must do that beforehand to
 * enforce the length limits.
 */
#include "tools/serversetup/server_launch.h"

#include "tools/common/program_start.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace mv2::serversetup {

std::optional<int> PortFromText(const std::string& text) {
    // Needed because strtol would turn an empty text into 0 with nothing left over, which would
    // pass the tests below.
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    const bool digitsOnly = text.find_first_not_of("+-0123456789") == std::string::npos;
    // The character test rejects leading blanks, which strtol would skip; the end test rejects
    // "12-3" or a lone "+". Negative numbers such as -5 pass, as no port range is applied here.
    if (!digitsOnly || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::string> LaunchProblem(const ServerLaunch& launch) {
    if (launch.sessionName.size() > kMaxSessionNameLength) {
        return "The session name is too long: at most " + std::to_string(kMaxSessionNameLength) + " characters.";
    }
    if (launch.password.size() > kMaxPasswordLength) {
        return "The password is too long: at most " + std::to_string(kMaxPasswordLength) + " characters.";
    }
    return std::nullopt;
}

LaunchOutcome LaunchMainProgram(int sport, bool ktEdition, const ServerLaunch& launch, const ProgramPlace& place) {
    LaunchOutcome outcome;
    const std::optional<std::string> name = MainProgramName(sport, ktEdition);
    if (!name) {
        outcome.error = "No program serves sport " + std::to_string(sport) + "; nothing was started.";
        return outcome;
    }
    const std::filesystem::path folder = place.programFolder.empty() ? tools::OwnFolder() : place.programFolder;
    outcome.pid = tools::StartProgram(folder / *name, ServerArguments(launch), place.workingFolder, &outcome.error);
    return outcome;
}

}  // namespace mv2::serversetup
