#include "online/browser/query_replies.h"

#include "online/core/key_names.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::online::query {

namespace {

// Walks a body by its NUL-terminated texts, never past its end.
struct Cursor {
    const uint8_t* at;
    const uint8_t* end;

    bool empty() const { return at >= end; }
    // The next text, or null when no NUL ends it inside the body.
    const char* text() {
        if (at >= end) return nullptr;
        const void* nul = std::memchr(at, 0, static_cast<size_t>(end - at));
        if (!nul) return nullptr;
        const char* t = reinterpret_cast<const char*>(at);
        at = static_cast<const uint8_t*>(nul) + 1;
        return t;
    }
    bool byte(uint8_t& out) {
        if (at >= end) return false;
        out = *at++;
        return true;
    }
    bool bigEndian16(uint16_t& out) {
        if (end - at < 2) return false;
        out = static_cast<uint16_t>((at[0] << 8) | at[1]);
        at += 2;
        return true;
    }
};

constexpr size_t longestColumnName = 99;

void storeRowValue(ServerRec* server, const char* column, int row, const char* value) {
    const std::string key = std::string(column) + std::to_string(row);
    ServerRecSetString(server, key.c_str(), value);
}

// Key and value pairs until an empty key. False when the body ended first.
bool storePairs(ServerRec* server, Cursor& c) {
    for (;;) {
        const char* key = c.text();
        if (!key) return false;
        if (!*key) return true;
        const char* value = c.text();
        if (!value) return false;
        if (!IsCountryOrRegionKey(key)) ServerRecSetString(server, key, value);
    }
}

// A row count, column names until an empty one, then the rows. False when the
// body ended or a column name was too long.
bool storeTable(ServerRec* server, Cursor& c) {
    uint16_t rows = 0;
    if (!c.bigEndian16(rows)) return false;
    std::vector<const char*> columns;
    for (;;) {
        const char* name = c.text();
        if (!name || std::strlen(name) > longestColumnName) return false;
        if (!*name) break;
        columns.push_back(name);
    }
    for (int row = 0; row < rows; ++row) {
        for (const char* column : columns) {
            const char* value = c.text();
            if (!value) return false;
            storeRowValue(server, column, row, value);
        }
    }
    return true;
}

// Groups of a column name, the first row number and values until an empty one;
// the group list ends with an empty name.
bool storeSplitTable(ServerRec* server, Cursor& c) {
    for (;;) {
        const char* column = c.text();
        if (!column) return false;
        if (!*column) return true;
        uint8_t firstRow = 0;
        if (!c.byte(firstRow)) return false;
        for (int row = firstRow;; ++row) {
            const char* value = c.text();
            if (!value) return false;
            if (!*value) break;
            storeRowValue(server, column, row, value);
        }
    }
}

}  // namespace

void storeShortReply(ServerRec* server, const uint8_t* body, size_t length, const uint8_t* keys, int keyCount) {
    Cursor c{body, body + length};
    for (int i = 0; i < keyCount; ++i) {
        const char* value = c.text();
        if (!value) return;
        const char* name = keys[i] < KeyNameCount ? KeyNameTable[keys[i]] : nullptr;
        if (name && !IsCountryOrRegionKey(name)) ServerRecSetString(server, name, value);
    }
}

void storeWholeReply(ServerRec* server, const uint8_t* body, size_t length) {
    Cursor c{body, body + length};
    if (!storePairs(server, c)) return;
    if (!storeTable(server, c)) return;  // players
    storeTable(server, c);               // teams
}

bool storeSplitPacket(ServerRec* server, const uint8_t* body, size_t length) {
    Cursor c{body, body + length};
    uint8_t numberByte = 0;
    if (!c.byte(numberByte)) return false;
    const int number = numberByte & 0x7F;
    if (number > 7) return false;
    const bool last = (numberByte & 0x80) != 0;
    // The last packet also stands for the numbers after it, which never come.
    server->splitMask |= last ? static_cast<uint8_t>(0xFF << number) : static_cast<uint8_t>(1 << number);
    for (;;) {
        uint8_t section = 0;
        if (!c.byte(section)) return true;
        if (section == 0) {
            if (!storePairs(server, c)) return true;
        } else if (section == 1 || section == 2) {
            if (!storeSplitTable(server, c)) return true;
        } else {
            return true;
        }
    }
}

bool storeTextReply(ServerRec* server, const char* text, size_t length) {
    std::string_view rest(text, length);
    const bool final = rest.find("\\final\\") != std::string_view::npos;
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    while (!rest.empty()) {
        const size_t keyEnd = rest.find('\\');
        const std::string key(rest.substr(0, keyEnd));
        std::string value;
        if (keyEnd == std::string_view::npos) {
            rest = {};
        } else {
            rest.remove_prefix(keyEnd + 1);
            const size_t valueEnd = rest.find('\\');
            value = std::string(rest.substr(0, valueEnd));
            rest = valueEnd == std::string_view::npos ? std::string_view{} : rest.substr(valueEnd + 1);
        }
        if (key.empty() || key == "queryid" || key == "final" || key == "country" || key == "region") continue;
        ServerRecSetString(server, key.c_str(), value.c_str());
    }
    return final;
}

}  // namespace mv2::online::query
