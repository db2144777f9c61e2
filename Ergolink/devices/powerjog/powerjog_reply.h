#pragma once

// The Powerjog console's replies: ASCII text ending in a carriage return,
// read one byte at a time. Short replies acknowledge; "#NAK <n>" carries an
// error; "#?EMG <grade>" the treadmill's maximum grade. A reply is at most
// kPowerjogReplyLimit bytes: a console that goes on without a carriage return
// is cut off there, so neither the buffer nor the wait can grow without end.

#include <cstddef>
#include <string>

namespace ergolink {

inline constexpr const char* kPowerjogUnit = "Powerjog";
inline constexpr size_t kPowerjogReplyLimit = 50;
// Result of a reply that never came (2.5 s of silence).
inline constexpr int kPowerjogTimeout = -1;
// Error 15: the machine is not externally controlled.
inline constexpr int kPowerjogNotExternal = 15;

// The text of a console error code ("unknown" for codes it has none for).
const char* PowerjogErrorText(int code);

// The maximum grade the console reported (0 until it does); grades above it
// are sent as it.
float powerjogMaxGrade();
void resetPowerjogMaxGrade();

// What a complete reply means: 0 an acknowledgement (a reply of 5 bytes or
// fewer, or the maximum grade, which it stores), the error number of a NAK,
// or, for any other long reply, its length.
int powerjogReplyResult(const std::string& reply);

// Reads the reply to a command and returns powerjogReplyResult of it, or -1
// when none came within 2.5 s of silence. 0 at once while a course is loaded
// and the session is being stopped, and as soon as the polling loop that
// asked is told to stop. With `show`, an error or a time-out is
// shown ("Error connecting to PowerJog...") in a message box with dialogs, as
// the status text without, and logged.
int PowerjogCheckReply(bool show);

// Writes a command; true when all of it went out.
bool powerjogSend(const char* command);

}  // namespace ergolink
