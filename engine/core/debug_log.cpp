#include "engine/core/debug_log.h"

#include "engine/core/mv2_game.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr size_t kFormattedLineLimit = 500;

// The one log file of the process. Lines go straight to the file without a buffer
// of our own, so a crash loses nothing that was logged.
class DebugLogFile {
public:
    ~DebugLogFile() { close(); }

    void write(const std::string& folder, const std::string& line) {
        std::lock_guard lock(mutex_);
        std::string path = folder + "debug.txt";
        if (fd_ >= 0 && path != path_) close();
        if (fd_ < 0 && !open(path)) return;
        const char* data = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            data += n;
            left -= static_cast<size_t>(n);
        }
    }

    void closeLocked() {
        std::lock_guard lock(mutex_);
        close();
    }

private:
    // A fresh file every run. Whatever stands in its place is removed first and the
    // new file is created exclusively, so a link planted there is never followed and
    // another file is never emptied through it.
    bool open(const std::string& path) {
        ::unlink(path.c_str());
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) path_ = path;
        return fd_ >= 0;
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        path_.clear();
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
};

DebugLogFile& logFile() {
    static DebugLogFile file;
    return file;
}

// The line is cut to fit its buffer of 500 characters with the NUL; a line cut
// there keeps its line end, so the next message still starts a line of its own.
std::string formatLine(const char* text, const char* path, int line, bool isError, long code, const char* suffix) {
    char buffer[kFormattedLineLimit];
    if (!text) text = "";
    if (isError && path)
        std::snprintf(buffer, sizeof buffer, "ERROR - \"%s\" code: %ld occured in %s, line: %d", text, code, path,
                      line);
    else if (isError)
        std::snprintf(buffer, sizeof buffer, "ERROR - \"%s\" code: %ld", text, code);
    else if (path)
        std::snprintf(buffer, sizeof buffer, "%s  File: %s, line: %d", text, path, line);
    else
        std::snprintf(buffer, sizeof buffer, "%s", text);
    std::string formatted = buffer;
    formatted.resize(std::min(formatted.size(), kFormattedLineLimit - 1 - std::strlen(suffix)));
    return formatted + suffix;
}

}  // namespace

void WriteDebugLog(const char* text, const char* path, int line, bool isError, long code, bool newline) {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (!global || global->DataPath.empty()) return;
    const char* suffix = newline ? "\n" : "";
    bool formatted = !text || path || line != 0 || isError;
    if (formatted) {
        if (global->KardosaMode) return;
        logFile().write(global->DataPath, formatLine(text, path, line, isError, code, suffix));
    } else {
        logFile().write(global->DataPath, std::string(text) + suffix);
    }
}

namespace mv2::core {

void CloseDebugLog() { logFile().closeLocked(); }

}  // namespace mv2::core
