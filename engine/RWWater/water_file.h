#pragma once

#include "platform/base/function_ref.h"

#include <cstddef>
#include <string_view>

namespace mv2::water {

// Only this much of a water file is read; a longer file is cut there, with a line.
constexpr std::size_t kMaxWaterFileBytes = 1 << 20;
// A line of the file holds at most this many characters; the rest of a longer line
// is read as the next line.
constexpr std::size_t kWaterLineLength = 256;

// Walks the water file's text line by line and hands each setting's key and value to
// `apply`. A line ends at a newline (a carriage return before it is dropped), at the
// end of the text, at a NUL or after 256 characters. It is scanned from its start for
// '[', ']' and '=', remembering the latest of each, until all three have been seen; it
// holds a setting when all three were seen, the ']' lies at least two places after the
// '[' and at least one character follows the ']'. The key is the text between the
// brackets, the value everything after the '=' to the end of the line, untrimmed.
// Every other line is passed over.
void ForEachSetting(std::string_view text, FunctionRef<void(std::string_view key, std::string_view value)> apply);

}  // namespace mv2::water
