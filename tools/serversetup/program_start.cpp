/*
 * Starts another program through posix_spawn and finds the folder of the running executable
 * through Linux's /proc. Neither function throws for a failed system call: one returns -1 with a
 * text, the other falls back to the current folder.
 */
#include "tools/serversetup/program_start.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <spawn.h>

extern char** environ;

namespace mv2::serversetup {

pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder, std::string* error) {
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program.string());
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once the list is complete, since growing it could move the
    // texts. It must then outlive the spawn call.
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int failure = 0;
    // The folder change happens in the child before the program is loaded, so a relative program
    // path is looked up from workingFolder.
    if (!workingFolder.empty()) failure = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    if (failure == 0) failure = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        // The spawn functions return the error number instead of setting errno, so that value is
        // what gets translated.
        if (error) *error = program.string() + ": " + std::strerror(failure);
        return -1;
    }
    return pid;
}

std::filesystem::path OwnFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : self.parent_path();
}

}  // namespace mv2::serversetup
