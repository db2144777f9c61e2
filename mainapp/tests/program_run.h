#pragma once

// The program run as a rider starts it, in a process of its own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace mv2::mainapp::testing {

using namespace std::chrono_literals;

struct ProgramRun {
    pid_t pid = -1;
    std::filesystem::path output;
};

// Starts `program` with `arguments` and the environment plus `environment`, its
// output (both streams) into `output`; in `workingFolder` when one is given.
inline ProgramRun startProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment, const std::filesystem::path& output,
                               const std::filesystem::path& workingFolder = {}) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A variable given here replaces the inherited one: a program reads the first of two.
    auto given = [&environment](const char* entry) {
        const std::string_view e(entry);
        return std::any_of(environment.begin(), environment.end(), [&e](const std::string& mine) {
            const size_t name = mine.find('=');
            return name != std::string::npos && e.size() > name && e.compare(0, name + 1, mine, 0, name + 1) == 0;
        });
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!given(*e)) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    ProgramRun run;
    run.output = output;
    if (posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) run.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls `done` every 20 ms for at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

inline int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -2; }

inline void killAndReap(const ProgramRun& run) {
    int status = 0;
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
}

// The program's exit code, or -1 when it has not ended within `limit` (it is then killed).
inline int exitCode(const ProgramRun& run, std::chrono::milliseconds limit) {
    int status = 0;
    const bool ended = eventually([&] { return waitpid(run.pid, &status, WNOHANG) == run.pid; }, limit);
    if (!ended) {
        killAndReap(run);
        return -1;
    }
    return exitCodeOf(status);
}

// The exit codes of programs that wait for each other, once all have ended. When one
// fails (a code other than 0) the others are killed at once (-1): they would only wait
// for it. `limit` is the last resort for programs that all hang; they are then killed (-1).
inline std::vector<int> exitCodes(const std::vector<ProgramRun>& runs, std::chrono::milliseconds limit) {
    std::vector<int> codes(runs.size(), -1);
    std::vector<bool> running(runs.size(), true);
    const auto stillRunning = [&running] { return std::count(running.begin(), running.end(), true); };
    eventually(
        [&] {
            for (size_t i = 0; i < runs.size(); ++i) {
                int status = 0;
                if (!running[i] || waitpid(runs[i].pid, &status, WNOHANG) != runs[i].pid) continue;
                running[i] = false;
                codes[i] = exitCodeOf(status);
                if (codes[i] != 0) return true;
            }
            return stillRunning() == 0;
        },
        limit);
    for (size_t i = 0; i < runs.size(); ++i)
        if (running[i]) killAndReap(runs[i]);
    return codes;
}

}  // namespace mv2::mainapp::testing
