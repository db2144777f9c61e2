#pragma once

// COMDebug.txt: the library's debug log. One line per call, written whole and
// flushed, from the host's thread and the polling thread alike.

namespace ergolink {

// Source units the spine names in its lines.
inline constexpr const char* kExportsUnit = "DLLMain";
inline constexpr const char* kCoreUnit = "Ergolink";

inline constexpr int kMaxLogLine = 2999;

// Formats one line ("Ergolink: ..." in one of four forms, by the error flag and
// whether a source file is given) and appends it to the log, opening (and
// truncating) the file on first use. Returns 1 when the line was written and
// flushed, 0 when the log cannot be opened or written (the line is lost).
int DebugLog(const char* message, const char* sourceFile, int line, bool error, long code);

// The folder prefix of the log path; the file is the prefix immediately
// followed by "COMDebug.txt". Null means the current folder.
void setLogFolder(const char* folder);
// Closes the log; the next line opens and truncates it again.
void closeDebugLog();

}  // namespace ergolink

// A plain line of the spine with its source unit and line.
#define ERGOLINK_LOG(unit, message) ::ergolink::DebugLog((message), (unit), __LINE__, false, 0)
