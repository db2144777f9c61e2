#pragma once

#include <string_view>

namespace mv2::core {

// Developer messages that the user never sees (the debugger's output stream of the
// system's first platform); they go to standard error.
void OutputDebugText(std::string_view text);

}  // namespace mv2::core
