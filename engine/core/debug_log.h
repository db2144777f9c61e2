#pragma once

// The developer's log "debug.txt" in the engine's data folder. Each run starts the
// file afresh with its first message; every message is flushed at once, so the file
// is complete when the diagnostics utility picks it up after a crash.
//
// A message with a source path, a line number or an error flag is formatted:
//   ERROR - "text" code: 5 occured in path, line: 12
//   ERROR - "text" code: 5
//   text  File: path, line: 12
// and cut to 499 characters, line end included; those are silent in the exhibit
// mode. A plain message (text only) is written as it stands. Nothing is written
// before the global record exists, since the data folder is not known until then.
void WriteDebugLog(const char* text, const char* path, int line, bool isError, long code, bool newline);

namespace mv2::core {

// Closes the log so that the next message starts a new file (a new run, or a test).
void CloseDebugLog();

}  // namespace mv2::core
