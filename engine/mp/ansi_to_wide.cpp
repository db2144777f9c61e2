/*
 * Converts text between code page 1252 and wide characters, through one table for the bytes 0x80
 * to 0x9F and by equal value for the rest. Both directions use the same loop and bounds.
 */
#include "engine/mp/ansi_to_wide.h"

#include <cstring>
#include <cwchar>

namespace mv2::mp {

namespace {
// Code page 1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned
// bytes keep their own value, as Windows converts them.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

int AnsiToWide(wchar_t* out, const char* text, int length) {
    if (!out || !text || length == 0) return 0;
    const int n = length < 0 ? static_cast<int>(std::strlen(text)) + 1 : length;
    int i = 0;
    // Stopping at n - 1 leaves room for the terminator. With a length of 4, "abcdef" gives three
    // characters and a 0 and returns 3, while "abc" fits whole and returns 4.
    for (; i < n - 1 && text[i] != '\0'; ++i) {
        // A plain char may be signed; 0x80 would then be negative and miss the table.
        auto b = static_cast<unsigned char>(text[i]);
        out[i] = (b >= 0x80 && b <= 0x9F) ? static_cast<wchar_t>(kHigh[b - 0x80]) : static_cast<wchar_t>(b);
    }
    out[i] = L'\0';
    return text[i] == '\0' ? i + 1 : i;
}

namespace {
char ansiOf(wchar_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(static_cast<unsigned char>(c));
    // Searches the table in reverse: 0x20AC is found at index 0 and becomes byte 0x80.
    for (int i = 0; i < 32; ++i)
        if (static_cast<wchar_t>(kHigh[i]) == c) return static_cast<char>(0x80 + i);
    return '?';
}
}  // namespace

int WideToAnsi(char* out, const wchar_t* text, int length) {
    if (!out || !text || length == 0) return 0;
    const int n = length < 0 ? static_cast<int>(std::wcslen(text)) + 1 : length;
    int i = 0;
    for (; i < n - 1 && text[i] != L'\0'; ++i) out[i] = ansiOf(text[i]);
    out[i] = '\0';
    return text[i] == L'\0' ? i + 1 : i;
}

}  // namespace mv2::mp
