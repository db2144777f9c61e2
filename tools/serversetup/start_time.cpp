/*
 * Turns minutes after midnight into a 12-hour text and back, so that a text made by
 * FormatStartTime parses to the same minutes.
 */
#include "tools/serversetup/start_time.h"

#include <cctype>
#include <cstdio>

namespace mv2::serversetup {

std::string FormatStartTime(int minutes) {
    // Brings any count into 0 to 1439, negative ones too: -15 becomes 1425, shown as "11:45 PM".
    minutes = ((minutes % 1440) + 1440) % 1440;
    const int hour24 = minutes / 60;
    const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d %s", hour12, minutes % 60, hour24 < 12 ? "AM" : "PM");
    return text;
}

std::optional<int> ParseStartTime(const std::string& text) {
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && text[at] == ' ') ++at;
    };
    auto digits = [&](size_t most) {
        int value = 0;
        size_t count = 0;
        while (at < text.size() && count < most && std::isdigit(static_cast<unsigned char>(text[at]))) {
            value = value * 10 + (text[at++] - '0');
            ++count;
        }
        return count == 0 ? -1 : value;
    };
    skipBlanks();
    const size_t hourStart = at;
    const int hour = digits(2);
    // At most two digits are taken, so "123:00" stops at the 3 where a colon is due. No digit at
    // all gives -1, which fails the lower limit.
    if (hour < 1 || hour > 12 || at >= text.size() || text[at] != ':') return std::nullopt;
    ++at;
    const size_t minuteStart = at;
    const int minute = digits(2);
    if (at - minuteStart != 2 || minute > 59 || at == hourStart) return std::nullopt;
    skipBlanks();
    if (at + 2 > text.size()) return std::nullopt;
    const char m = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
    const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 1])));
    if ((m != 'A' && m != 'P') || second != 'M') return std::nullopt;
    at += 2;
    skipBlanks();
    if (at != text.size()) return std::nullopt;
    // Hour 12 counts as 0 in its half of the day: "12:15 AM" is 15, and "1:05 PM" is (1 + 12) * 60
    // + 5 = 785.
    return (hour % 12 + (m == 'P' ? 12 : 0)) * 60 + minute;
}

}  // namespace mv2::serversetup
