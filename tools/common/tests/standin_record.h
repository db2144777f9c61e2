#pragma once

// Reads what the stand-in program (standin_program.cpp) was started with.
#include "testing/eventually.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>

namespace mv2::tools::testing {

struct StandInRecord {
    std::string folder;   // its working folder
    std::string program;  // argv[0]
    std::vector<std::string> arguments;
};

// The record the stand-in wrote to `record`, once it is there; nothing when none
// came within the bound.
inline std::optional<StandInRecord> ReadStandInRecord(const std::filesystem::path& record, int timeoutMs = 20000) {
    if (!mv2::testing::eventually([&] { return std::filesystem::exists(record); }, timeoutMs)) return std::nullopt;
    std::ifstream in(record, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\0', at);
        parts.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (parts.size() < 2) return std::nullopt;
    return StandInRecord{parts[0], parts[1], {parts.begin() + 2, parts.end()}};
}

// Waits (bounded) for the started stand-in `pid` to end and reads its record.
inline std::optional<StandInRecord> StartedWith(pid_t pid, const std::filesystem::path& record) {
    if (pid <= 0) return std::nullopt;
    int status = 0;
    const bool ended = mv2::testing::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
    if (!ended) return std::nullopt;
    return ReadStandInRecord(record, 0);
}

}  // namespace mv2::tools::testing
