/*
 * Turns race times, distances and course settings into display text and file paths, and reads the
 * finish time, gender and rider back out of a performance file's name. FreePerformanceFile and
 * ParsePerformanceName are the two ends of one naming scheme: the first joins time, gender word,
 * cleaned name and number, the second finds the parts again by position, so they must change
 * together. Nothing here writes to disk or keeps state.
 */
#include "mainapp/src/server/race_files.h"

#include <cctype>
#include <cstdio>
#include <system_error>

namespace mv2::mainapp {

namespace fs = std::filesystem;

// A negative time counts as zero, and the last millisecond digit is cut off, not rounded. For
// 3723456 the hundredths within the hour are 372345 % 360000 = 12345, which gives 2 minutes, 3
// seconds and 45 hundredths.
std::string FormatRaceTime(int64_t ms) {
    if (ms < 0) ms = 0;
    const int64_t centis = ms / 10 % 360000;
    char text[48];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%02ld", static_cast<long>(ms / 3600000),
                  static_cast<long>(centis / 6000), static_cast<long>(centis % 6000 / 100),
                  static_cast<long>(centis % 100));
    return text;
}

std::string CountdownText(int64_t remainingMs) {
    int n = remainingMs <= 1000 ? 1 : remainingMs <= 2000 ? 2 : remainingMs <= 3000 ? 3 : 4;
    return "Starting in " + std::to_string(n);
}

std::string MilesText(float feet) {
    char text[48];
    std::snprintf(text, sizeof text, "%-7.3f miles", static_cast<double>(feet) * 0.0001894);
    return text;
}

std::string SpeedText(float mph) {
    char text[48];
    std::snprintf(text, sizeof text, "%-6.2f mph", static_cast<double>(mph));
    return text;
}

// Both distances are rounded to two decimals, so 2.501 and 2.5 share the folder StartAt-2.50.
fs::path BestTimesFolder(const fs::path& sessionRoot, int courseIndex, float startAt, float raceDistance) {
    char course[32], start[48], distance[48];
    std::snprintf(course, sizeof course, "Course%02d", courseIndex + 1);
    std::snprintf(start, sizeof start, "StartAt-%4.02f", static_cast<double>(startAt));
    std::snprintf(distance, sizeof distance, "RaceDist-%4.02f", static_cast<double>(raceDistance));
    return sessionRoot / course / start / distance / "";
}

std::string SafeNamePart(const std::string& name) {
    std::string safe;
    // The unsigned char keeps bytes above 127 from reaching isalnum as negative values, which it
    // does not accept.
    for (unsigned char c : name) safe += std::isalnum(c) || c == ' ' || c == '_' ? static_cast<char>(c) : '_';
    return safe.empty() ? "_" : safe;
}

std::optional<fs::path> FreePerformanceFile(const fs::path& folder, const std::string& timeText, int gender,
                                            const std::string& name) {
    std::string time = timeText;
    for (char& c : time)
        if (c == ':') c = '-';
    const std::string stem = time + "_" + (gender % 2 ? "male" : "female") + "_" + SafeNamePart(name);
    for (int n = 0; n <= 999; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "-%03d", n);
        fs::path file = folder / (stem + number + ".m2p");
        std::error_code ec;
        // A failed check counts as taken, so a folder that cannot be examined ends in nothing
        // instead of a path that might overwrite a file.
        if (!fs::exists(file, ec) && !ec) return file;
    }
    return std::nullopt;
}

namespace {

// The digits at `at` as a number; false when there are none.
bool NumberAt(const std::string& text, size_t at, int& value) {
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    value = 0;
    for (size_t i = at; i < text.size() && i < at + 4 && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value * 10 + (text[i] - '0');
    return true;
}

}  // namespace

bool PerformanceName::FasterThan(const PerformanceName& o) const {
    if (hours != o.hours) return hours < o.hours;
    if (minutes != o.minutes) return minutes < o.minutes;
    if (seconds != o.seconds) return seconds < o.seconds;
    // Equal times are not faster in either direction, which keeps this usable as a strict
    // ordering.
    return hundredths < o.hundredths;
}

int64_t PerformanceName::Milliseconds() const {
    return int64_t{hundredths} * 10 + int64_t{minutes} * 60000 + int64_t{hours} * 3600000 + int64_t{seconds} * 1000;
}

std::string PerformanceName::TimeText() const {
    char text[48];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%02d", hours, minutes, seconds, hundredths);
    return text;
}

std::optional<PerformanceName> ParsePerformanceName(const std::string& fileName) {
    // H-MM-SS.hh_ then the gender at fixed positions.
    constexpr size_t kGenderAt = 11;
    // The shortest accepted name ends right after "male", 11 + 4 = 15 characters.
    if (fileName.size() < kGenderAt + 4) return std::nullopt;
    PerformanceName p;
    if (!NumberAt(fileName, 0, p.hours) || !NumberAt(fileName, 2, p.minutes) || !NumberAt(fileName, 5, p.seconds) ||
        !NumberAt(fileName, 8, p.hundredths))
        return std::nullopt;
    p.female = fileName.compare(kGenderAt, 6, "female") == 0;
    // In "1-02-03.45_female_Rider-000.m2p" the gender starts at 11 and the rider at 18; the
    // shorter "male" puts the rider at 16.
    const size_t nameAt = p.female ? 18 : 16;
    // Without a closing '-' the length becomes huge and substr takes the rest of the name.
    if (nameAt < fileName.size()) p.rider = fileName.substr(nameAt, fileName.find('-', nameAt) - nameAt);
    return p;
}

}  // namespace mv2::mainapp
