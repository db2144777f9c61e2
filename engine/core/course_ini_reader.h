#pragma once

#include "platform/ini/ini.h"

#include <cstdint>
#include <string>

namespace mv2::core {

// Reads the keys of one section of Courses.txt the way the course readers need
// them: texts of at most 254 characters, numbers cut to a short limit and taken
// like atoi/atof, two kinds of flag, and counts held within bounds before they
// size anything.
class CourseIniReader {
public:
    static constexpr size_t kTextLimit = 254;
    static constexpr size_t kNumberLimit = 19;

    CourseIniReader(const ini::IniFile& file, std::string section) : file_(file), section_(std::move(section)) {}

    const std::string& section() const { return section_; }

    // Empty when the key is missing.
    std::string text(const std::string& key, const char* defaultValue = "", size_t limit = kTextLimit) const;
    int32_t integer(const std::string& key, const char* defaultValue, size_t limit = kNumberLimit) const;
    float number(const std::string& key, const char* defaultValue, size_t limit = kNumberLimit) const;
    // On unless the value's first character is the digit 0 (an empty value is on).
    bool notZero(const std::string& key, const char* defaultValue, size_t limit = kNumberLimit) const;
    // On only when the value's first character is the digit 1.
    bool isOne(const std::string& key, const char* defaultValue, size_t limit = kNumberLimit) const;
    // A count within min..max. One outside is logged and held at the nearer bound.
    int32_t count(const std::string& key, const char* defaultValue, size_t limit, int32_t min, int32_t max) const;

    // The leading integer of a text as atoi reads it, held within the int32 range.
    static int32_t toInteger(const std::string& text);

private:
    const ini::IniFile& file_;
    std::string section_;
};

}  // namespace mv2::core
