/*
 * Filters diagnostic messages by category, type and level and writes the accepted ones to up to
 * two places: the log file if one is set, and then either the callback or the debugger output. The
 * logging calls and the setters share the masks, files and callback under one mutex. The hex dump
 * goes through the same logging path, one line at a time.
 */
#include "online/core/debug_log.h"

#include "platform/paths/paths.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace mv2::online {

namespace {

// Indexed by the category enum, so the order must follow it; names are padded to four characters
// to keep the columns aligned.
const char* const categoryNames[LogCategoryCount] = {" APP", " GP ", "PEER", " QR2", "  SB", "  V2", "  AD",
                                                     "  NN", "HTTP", "    ", "D2G",  "BRIG", " CMN"};
const char* const typeNames[LogTypeCount] = {" NET", "FILE", " MEM", "STAT", "MISC"};
const char* const levelNames[8] = {"*ERR", "****", "----", "    ", "    ", "    ", "  ->", "None"};

// Everything below is guarded by logMutex: lines from the host-lookup thread and
// the main thread never interleave.
std::mutex logMutex;
unsigned char masks[LogCategoryCount][LogTypeCount] = {};
std::FILE* logFile = nullptr;
OnlineLogCallback logCallback = nullptr;
std::filesystem::path debuggerPath;
std::FILE* debuggerFile = nullptr;
// Tells an empty path that was set on purpose, which turns the output off, from one not yet
// chosen, which gets the default.
bool debuggerPathChosen = false;

void closeFile(std::FILE*& f) {
    if (f) std::fclose(f);
    f = nullptr;
}

// Call with logMutex held. A failed open leaves the file null, so the next line tries again.
std::FILE* debuggerOutput() {
    if (!debuggerFile) {
        if (!debuggerPathChosen) {
            debuggerPath = paths::dataRoot() / "online_debug.txt";
            debuggerPathChosen = true;
        }
        if (!debuggerPath.empty()) debuggerFile = std::fopen(debuggerPath.c_str(), "a");
    }
    return debuggerFile;
}

bool validIndexes(int category, int type) {
    return category >= 0 && category < LogCategoryCount && type >= 0 && type < LogTypeCount;
}

}  // namespace

const char* OnlineLogCategoryName(int category) {
    return category >= 0 && category < LogCategoryCount ? categoryNames[category] : "????";
}

const char* OnlineLogTypeName(int type) { return type >= 0 && type < LogTypeCount ? typeNames[type] : "????"; }

const char* OnlineLogLevelName(int level) {
    int index = 0;
    // Counts the shifts down to the highest set bit: 64 takes six and gives "  ->". The mask to 8
    // bits keeps the index within 0..7; a level of 0 yields index 0, like level 1.
    for (unsigned v = static_cast<unsigned>(level) & 0xFF; v > 1; v >>= 1) ++index;
    return levelNames[index];
}

void OnlineLogV(int category, int type, int level, const char* format, va_list args) {
    if (!validIndexes(category, type) || !format) return;
    std::lock_guard<std::mutex> guard(logMutex);
    // One shared bit is enough: a mask of 0x12 passes levels 2 and 16 and drops 64.
    if ((masks[category][type] & level) == 0) return;

    if (logFile) {
        std::fprintf(logFile, "[%s][%s][%s] ", OnlineLogCategoryName(category), OnlineLogTypeName(type),
                     OnlineLogLevelName(level));
        // Formatting consumes a va_list, so each output works on its own copy and args stays
        // usable for the next.
        va_list copy;
        va_copy(copy, args);
        std::vfprintf(logFile, format, copy);
        va_end(copy);
        std::fflush(logFile);
    }
    if (logCallback) {
        va_list copy;
        va_copy(copy, args);
        // Runs with logMutex held, and that mutex is not recursive: the callback must not log or
        // call the setters here.
        logCallback(category, type, level, format, copy);
        va_end(copy);
        return;
    }
    // The debugger output cuts messages at 255 characters; the log file gets them in full. Neither
    // adds a line end, so the format must bring its own.
    char message[256];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(message, sizeof message, format, copy);
    va_end(copy);
    if (std::FILE* out = debuggerOutput()) {
        std::fputs("----- GAMESPY:  ", out);
        std::fputs(message, out);
        std::fflush(out);
    }
}

void OnlineLog(int category, int type, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    OnlineLogV(category, type, level, format, args);
    va_end(args);
}

void OnlineHexDumpLine(const unsigned char* bytes, size_t count, char line[65]) {
    static const char hex[] = "0123456789ABCDEF";
    std::memset(line, ' ', 64);
    if (count > 16) count = 16;
    for (size_t i = 0; i < count; ++i) {
        // Two digits per byte and a space after every second byte: groups of four digits.
        const size_t at = i * 2 + i / 2;
        line[at] = hex[bytes[i] >> 4];
        line[at + 1] = hex[bytes[i] & 0x0F];
        const unsigned char c = bytes[i];
        // The text column starts at 41, past the last hex digit at 38 for a full line. A space
        // (0x20) is shown as a dot as well.
        line[41 + i] = (c > 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    // Ends the line after the last character, at 57 for 16 bytes; no bytes give an empty string.
    line[count ? 41 + count : 0] = '\0';
}

void OnlineLogHexDump(int category, int type, int level, const void* data, size_t length) {
    if (!data) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    char line[65];
    for (size_t offset = 0; offset < length; offset += 16) {
        const size_t n = length - offset < 16 ? length - offset : 16;
        OnlineHexDumpLine(bytes + offset, n, line);
        // Each line takes the lock by itself, so lines from another thread may fall between those
        // of one dump.
        OnlineLog(category, type, level, "  %s\r\n", line);
    }
}

void OnlineLogSetMask(int category, int type, unsigned char mask) {
    if (!validIndexes(category, type)) return;
    std::lock_guard<std::mutex> guard(logMutex);
    masks[category][type] = mask;
}

void OnlineLogSetAllMasks(unsigned char mask) {
    std::lock_guard<std::mutex> guard(logMutex);
    // A byte fill sets each mask correctly because a mask is a single byte.
    std::memset(masks, mask, sizeof masks);
}

void OnlineLogSetFile(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> guard(logMutex);
    closeFile(logFile);
    // If the open fails, logFile stays null and file logging is simply off.
    if (!file.empty()) logFile = std::fopen(file.c_str(), "a");
}

void OnlineLogSetCallback(OnlineLogCallback callback) {
    std::lock_guard<std::mutex> guard(logMutex);
    logCallback = callback;
}

void OnlineLogSetDebuggerOutput(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> guard(logMutex);
    // Closing the current file makes the next line open the new path.
    closeFile(debuggerFile);
    debuggerPath = file;
    debuggerPathChosen = true;
}

}  // namespace mv2::online
