/*
 * Writes text by its length, needing no NUL, and flushes at once.
 */
#include "engine/core/debug_output.h"

#include <cstdio>

namespace mv2::core {

void OutputDebugText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace mv2::core
