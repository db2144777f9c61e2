#include "engine/RWWater/water_file.h"

namespace mv2::water {
namespace {

// The setting a line holds, handed on when it has one.
void scanLine(std::string_view line, FunctionRef<void(std::string_view, std::string_view)> apply) {
    // A NUL ends the line's text, as it ends a C string.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    constexpr std::size_t none = std::string_view::npos;
    std::size_t open = none, close = none, equals = none;
    for (std::size_t i = 0; i < line.size() && (open == none || close == none || equals == none); ++i) {
        if (line[i] == '[') open = i;
        if (line[i] == ']') close = i;
        if (line[i] == '=') equals = i;
    }
    if (open == none || close == none || equals == none) return;
    if (close < open + 2 || close + 1 >= line.size()) return;
    apply(line.substr(open + 1, close - open - 1), line.substr(equals + 1));
}

}  // namespace

void ForEachSetting(std::string_view text, FunctionRef<void(std::string_view, std::string_view)> apply) {
    // Character by character into a line buffer of 256, as the file is read in text
    // mode: a carriage return right before a newline is not part of the text.
    char line[kWaterLineLength];
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') {
            scanLine(std::string_view(line, length), apply);
            length = 0;
            continue;
        }
        line[length++] = c;
        if (length == kWaterLineLength) {
            scanLine(std::string_view(line, length), apply);
            length = 0;
        }
    }
    if (length > 0) scanLine(std::string_view(line, length), apply);
}

}  // namespace mv2::water
