/*
 * Turns the keys of one ini section into typed values. The typed readers all fetch their value
 * through text(), which applies the default and the length limit, and count() adds bounds and a
 * log line on top of integer().
 */
#include "engine/core/course_ini_reader.h"

#include "engine/core/debug_log.h"

#include <climits>
#include <cstdlib>

namespace mv2::core {

std::string CourseIniReader::text(const std::string& key, const char* defaultValue, size_t limit) const {
    return file_.getString(section_, key, defaultValue, limit + 1);
}

int32_t CourseIniReader::toInteger(const std::string& text) {
    // strtoll gives 0 when no number leads the text and stays within long long on overflow, so the
    // two checks cover the rest: "3000000000" becomes 2147483647.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t CourseIniReader::integer(const std::string& key, const char* defaultValue, size_t limit) const {
    return toInteger(text(key, defaultValue, limit));
}

float CourseIniReader::number(const std::string& key, const char* defaultValue, size_t limit) const {
    return static_cast<float>(std::strtod(text(key, defaultValue, limit).c_str(), nullptr));
}

bool CourseIniReader::notZero(const std::string& key, const char* defaultValue, size_t limit) const {
    std::string value = text(key, defaultValue, limit);
    // "00" is off as well, while "no" is on.
    return value.empty() || value[0] != '0';
}

bool CourseIniReader::isOne(const std::string& key, const char* defaultValue, size_t limit) const {
    std::string value = text(key, defaultValue, limit);
    return !value.empty() && value[0] == '1';
}

int32_t CourseIniReader::count(const std::string& key, const char* defaultValue, size_t limit, int32_t min,
                               int32_t max) const {
    int32_t value = integer(key, defaultValue, limit);
    // Both bounds are allowed values. With 0..100, 150 is logged and held at 100, and -5 at 0; the
    // caller can size a list with the result.
    if (value >= min && value <= max) return value;
    int32_t held = value < min ? min : max;
    std::string line = "ReadCourseDescription() " + section_ + " " + key + " " + std::to_string(value) +
                       " is out of range " + std::to_string(min) + ".." + std::to_string(max) + "; " +
                       std::to_string(held) + " used.";
    WriteDebugLog(line.c_str(), nullptr, 0, false, 0, true);
    return held;
}

}  // namespace mv2::core
