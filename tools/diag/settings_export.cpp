/*
 * Walks a local-machine key depth first and renders it as registry export text, one block for each
 * key, with its values before its subkeys. The text is completed in memory before the file is
 * opened, so a missing key leaves an existing file untouched. Values are rendered by type, except
 * that a name containing the password word replaces the data with a fixed text.
 */
#include "tools/diag/settings_export.h"

#include "platform/registry/registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace mv2::diag {

namespace {

using registry::Key;
using registry::ValueType;

// Serves value names as well as texts; C:\x comes out as "C:\\x", since a backslash or quote
// inside the quotes needs a backslash before it.
std::string quotedText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Finds the word anywhere in the name and in any letter case. The lambda takes unsigned char
// because std::tolower is undefined for negative values.
bool isPassword(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("password") != std::string::npos;
}

std::string hexBytes(const char* prefix, const std::vector<uint8_t>& data) {
    std::string out = prefix;
    char byte[4];
    for (size_t i = 0; i < data.size(); ++i) {
        // The buffer's four bytes are a comma, two digits and the NUL; the first byte gets no
        // comma, so 01 and ab give "01,ab".
        std::snprintf(byte, sizeof byte, "%s%02x", i ? "," : "", data[i]);
        out += byte;
    }
    return out;
}

std::string valueText(ValueType type, const std::vector<uint8_t>& data) {
    switch (type) {
        case ValueType::Sz: {
            std::string text(data.begin(), data.end());
            // Drops one stored terminator, which would otherwise end up inside the quotes.
            if (!text.empty() && text.back() == '\0') text.pop_back();
            return quotedText(text);
        }
        case ValueType::Dword: {
            uint32_t value = 0;
            // Copies four bytes at most into a zeroed number, so short data is not read past its
            // end. A stored 75 prints as dword:0000004b.
            std::memcpy(&value, data.data(), std::min(data.size(), sizeof value));
            char text[16];
            std::snprintf(text, sizeof text, "dword:%08x", value);
            return text;
        }
        case ValueType::ExpandSz: return hexBytes("hex(2):", data);
        case ValueType::Binary: return hexBytes("hex:", data);
        default: return hexBytes("hex(0):", data);
    }
}

void exportKey(const Key& key, std::ostream& out) {
    std::string path = key.path();
    // Block headings carry no trailing backslash, while a key's path may end with one.
    if (!path.empty() && path.back() == '\\') path.pop_back();
    out << "\n[HKEY_LOCAL_MACHINE\\" << path << "]\n";
    for (const std::string& name : key.valueNames()) {
        ValueType type = ValueType::None;
        std::vector<uint8_t> data;
        // A value that cannot be read gets no line, and the export goes on.
        if (key.queryValue(name, type, data) != registry::Success) continue;
        out << (name.empty() ? "@" : quotedText(name)) << "="
            << (isPassword(name) ? std::string("\"(withheld)\"") : valueText(type, data)) << "\n";
    }
    // Recursion starts only after this key's values are out, because a value line belongs to the
    // heading last written above it. A subkey that does not open is left out with everything below
    // it.
    for (const std::string& subkeyName : key.subkeyNames()) {
        Key subkey;
        if (key.openSubkey(subkeyName, subkey) == registry::Success) exportKey(subkey, out);
    }
}

}  // namespace

bool ExportSettingsKey(const std::string& keyPath, const std::filesystem::path& file, std::string* error) {
    Key key;
    if (Key::open(registry::Hive::LocalMachine, keyPath, key) != registry::Success) {
        if (error) *error = "HKEY_LOCAL_MACHINE\\" + keyPath + " is not there";
        return false;
    }
    std::ostringstream text;
    text << "Windows Registry Editor Version 5.00\n";
    exportKey(key, text);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
        if (error) *error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace mv2::diag
