#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace mv2::serversetup {

// Starts a program directly, with an argument vector and never through a shell, so
// no value can be read as a command. It runs in `workingFolder`, with this
// program's environment, and is not waited for. The new process's id, or -1 with
// the reason in `error`.
pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder, std::string* error);

// The folder this program's file lies in (its installation folder); the current
// folder when the system cannot tell.
std::filesystem::path OwnFolder();

}  // namespace mv2::serversetup
