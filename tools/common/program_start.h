#pragma once

#include "platform/clock/clock.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Starting other programs, shared by the companion programs.
namespace mv2::tools {

// Starts a program directly, with an argument vector and never through a shell, so
// no value can be read as a command. It runs in `workingFolder` (this program's
// own working folder when empty), with this program's environment, and is not
// waited for. The new process's id, or -1 with the reason in `error`.
pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder, std::string* error);

// The folder this program's file lies in (its installation folder); the current
// folder when the system cannot tell.
std::filesystem::path OwnFolder();

// The first executable file of that name in the folders of PATH; nothing when no
// folder has one.
std::optional<std::filesystem::path> FindOnPath(const std::string& name);

// Waits for a started program to end, polling on `clock` for at most `limitMs`:
// its exit code (128 + the signal's number when a signal ended it), or nothing
// when it still runs at the limit.
std::optional<int> WaitForExit(pid_t pid, Clock& clock, uint32_t limitMs);

}  // namespace mv2::tools
