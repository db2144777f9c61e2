#pragma once

#include <cstdarg>
#include <cstddef>
#include <filesystem>

namespace mv2::online {

// Diagnostics of the online client, filtered by a level mask per category and
// type. Every mask starts at zero, so nothing is written unless a developer
// turns a mask on (OnlineLogSetMask, or the "DebugLevelMask" setting read with
// the service endpoints).

enum OnlineLogCategory {
    LogApp = 0,
    LogPresence = 1,
    LogPeer = 2,
    LogQr2 = 3,
    LogBrowse = 4,
    LogVoice = 5,
    LogAvailability = 6,
    LogNatNeg = 7,
    LogHttp = 8,
    LogUnused9 = 9,
    LogD2G = 10,
    LogBrigades = 11,
    LogCommon = 12,
    LogCategoryCount = 13
};

enum OnlineLogType { LogNetwork = 0, LogFile = 1, LogMemory = 2, LogState = 3, LogMisc = 4, LogTypeCount = 5 };

// Levels are single bits. The client uses 2 for refused requests and errors, 16 for
// ordinary notices and 64 for entry into an API function.
enum OnlineLogLevel {
    LogLevelHotError = 1,
    LogLevelWarning = 2,
    LogLevelState = 4,
    LogLevelInfo = 8,
    LogLevelNotice = 16,
    LogLevelComment = 32,
    LogLevelCall = 64,
    LogLevelNone = 128,
    LogLevelAll = 0xFF
};

using OnlineLogCallback = void (*)(int category, int type, int level, const char* format, va_list args);

void OnlineLog(int category, int type, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
void OnlineLogV(int category, int type, int level, const char* format, va_list args);
// The data as lines of 16 bytes: hex in groups of four digits, then the
// printable characters; each line written as "  %s\r\n".
void OnlineLogHexDump(int category, int type, int level, const void* data, size_t length);

// Developer switches. A category or type out of range is ignored.
void OnlineLogSetMask(int category, int type, unsigned char mask);
void OnlineLogSetAllMasks(unsigned char mask);
// A file that receives "[category][type][level] message" lines; empty path: none.
void OnlineLogSetFile(const std::filesystem::path& file);
// Replaces the debugger output when set; null removes it.
void OnlineLogSetCallback(OnlineLogCallback callback);
// Where the debugger output ("----- GAMESPY:  " lines) goes; by default
// "online_debug.txt" in the data root, opened on the first line.
void OnlineLogSetDebuggerOutput(const std::filesystem::path& file);

// The names written for a category, type or level (the level by its highest set bit).
const char* OnlineLogCategoryName(int category);
const char* OnlineLogTypeName(int type);
const char* OnlineLogLevelName(int level);

// One line of the hex dump for up to 16 bytes (exposed for its tests).
void OnlineHexDumpLine(const unsigned char* bytes, size_t count, char line[65]);

}  // namespace mv2::online
