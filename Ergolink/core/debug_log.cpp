#include "Ergolink/core/debug_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace ergolink {

namespace {

// Longest prefix that still leaves room for the file name in a Linux path.
constexpr size_t kMaxLogFolder = 4096 - 1 - 12;

struct LogState {
    std::mutex lock;
    std::string folder;
    FILE* file = nullptr;
};

LogState& state() {
    static LogState log;
    return log;
}

std::string formatLine(const char* message, const char* sourceFile, int line, bool error, long code) {
    if (!message) message = "";
    char buffer[kMaxLogLine + 1];
    if (error && sourceFile) {
        std::snprintf(buffer, sizeof buffer, "Ergolink: ERROR - \"%s\" code: %ld occured in %s, line: %d\n", message,
                      code, sourceFile, line);
    } else if (error) {
        std::snprintf(buffer, sizeof buffer, "Ergolink: ERROR - \"%s\" code: %ld\n", message, code);
    } else if (sourceFile) {
        std::snprintf(buffer, sizeof buffer, "Ergolink: %s  File: %s, line: %d\n", message, sourceFile, line);
    } else {
        std::snprintf(buffer, sizeof buffer, "Ergolink: %s\n", message);
    }
    return buffer;
}

}  // namespace

int DebugLog(const char* message, const char* sourceFile, int line, bool error, long code) {
    const std::string text = formatLine(message, sourceFile, line, error, code);
    LogState& log = state();
    // One lock around open and write: the first lines of a session come from
    // the host's thread and the polling thread at once, and both would
    // otherwise open (and truncate) the file.
    std::lock_guard<std::mutex> guard(log.lock);
    if (!log.file) {
        const std::string path = log.folder + "COMDebug.txt";
        log.file = std::fopen(path.c_str(), "w");
        if (!log.file) return 0;
    }
    if (std::fwrite(text.data(), 1, text.size(), log.file) != text.size()) return 0;
    return std::fflush(log.file) == 0 ? 1 : 0;
}

void setLogFolder(const char* folder) {
    LogState& log = state();
    std::lock_guard<std::mutex> guard(log.lock);
    log.folder = folder ? folder : "";
    // A folder too long for a path cannot hold the log; the current folder does.
    if (log.folder.size() > kMaxLogFolder) log.folder.clear();
}

void closeDebugLog() {
    LogState& log = state();
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.file) std::fclose(log.file);
    log.file = nullptr;
}

}  // namespace ergolink
