/*
 * Splits the text of the addresses field into single addresses and makes a profile name fit for a
 * file name, both byte by byte.
 */
#include "tools/diag/address_list.h"

namespace mv2::diag {

namespace {

constexpr size_t kMaxNamePart = 200;  // with "DxDiagFor" and ".txt" within a file name's 255 bytes

// Tabs and line breaks are not separators and stay part of an address.
bool isSeparator(char c) { return c == ' ' || c == ',' || c == ':' || c == ';'; }

bool isSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::vector<std::string> SplitAddresses(const std::string& text) {
    std::vector<std::string> addresses;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isSeparator(text[at])) ++at;
        const size_t start = at;
        while (at < text.size() && !isSeparator(text[at])) ++at;
        // Only trailing separators leave `at` equal to start, with nothing to add.
        if (at > start) addresses.push_back(text.substr(start, std::min(at - start, kMaxAddressLength)));
    }
    return addresses;
}

std::string SafeFileNamePart(const std::string& name) {
    std::string safe = name.substr(0, kMaxNamePart);
    // Bytes are replaced one for one, so a letter of two UTF-8 bytes becomes two underscores.
    for (char& c : safe)
        if (!isSafe(c)) c = '_';
    return safe;
}

}  // namespace mv2::diag
