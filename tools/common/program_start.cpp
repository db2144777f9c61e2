/*
 * Starts other programs without a shell, waits for them and finds where programs lie. StartProgram
 * returns a process id that the caller must later reap, for instance with WaitForExit. Failures
 * come back as -1 or an empty optional, with a reason only from StartProgram.
 */
#include "tools/common/program_start.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX has the program declare this itself.
extern char** environ;

namespace mv2::tools {

pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder, std::string* error) {
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program.string());
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Taken only once `strings` is complete, since the pointers lead into its elements.
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The started program gets only standard input, output and error: our sockets, logs and
    // device ports stay ours (a launched program that outlives us must not hold them open).
    int failure = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Each step runs only if the one before succeeded, so `failure` keeps the first error.
    if (failure == 0 && !workingFolder.empty())
        failure = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    if (failure == 0) failure = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        // posix_spawn returns its error number and need not set errno.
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

std::optional<std::filesystem::path> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // A name with a slash is already a path and is not searched for.
    if (!path || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::istringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;  // an empty entry would mean the working folder
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        std::error_code ec;
        // Directories can carry the execute bit too, hence the regular-file check.
        if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::optional<int> WaitForExit(pid_t pid, Clock& clock, uint32_t limitMs) {
    const uint32_t start = clock.milliseconds();
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        // Signal 9 gives 137. This also reaps the process, so a second call finds nothing.
        if (ended == pid) return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        if (ended < 0 && errno != EINTR) return std::nullopt;  // not our child (or already reaped)
        // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms. A limit of 0 still polls once.
        if (clock.milliseconds() - start >= limitMs) return std::nullopt;
        clock.sleepMs(5);
    }
}

}  // namespace mv2::tools
