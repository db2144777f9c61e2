#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace mv2::mainapp {

// The texts and file names of LAN races: race times, countdowns, the best-times
// folders of a course's settings and the performance files in them.

// "H:MM:SS.hh" of a time in milliseconds (3 723 456 -> "1:02:03.45").
std::string FormatRaceTime(int64_t ms);
// The row's text while `remainingMs` are left before the start: "Starting in 1"
// for at most 1000 ms, 2 up to 2000, 3 up to 3000, else 4.
std::string CountdownText(int64_t remainingMs);
// "%-7.3f miles" of a distance in feet; "%-6.2f mph" of a speed.
std::string MilesText(float feet);
std::string SpeedText(float mph);

// The folder of a course's best times below the session root (with a trailing
// separator): "Course03/StartAt-2.50/RaceDist-1.00/" for course index 2.
std::filesystem::path BestTimesFolder(const std::filesystem::path& sessionRoot, int courseIndex, float startAt,
                                      float raceDistance);

// A participant's name as it may stand in a file name: letters, digits, spaces and
// underscores are kept, every other character (separators, dots, the '-' that ends
// the name in the file) becomes '_'; an empty name is "_".
std::string SafeNamePart(const std::string& name);

// The first free performance file of the folder for a finish time ("1:02:03.45"),
// gender (odd: male) and name: "1-02-03.45_female_Rider-000.m2p", then -001 and
// on; nothing when every number up to 999 is taken.
std::optional<std::filesystem::path> FreePerformanceFile(const std::filesystem::path& folder,
                                                         const std::string& timeText, int gender,
                                                         const std::string& name);

// What a performance file's name says.
struct PerformanceName {
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
    bool female = false;
    std::string rider;
    // Compared hours first, then minutes, seconds and hundredths.
    bool FasterThan(const PerformanceName& other) const;
    int64_t Milliseconds() const;
    std::string TimeText() const;  // "%d:%02d:%02d.%02d"
};
// Nothing for a name too short to hold a time and a gender, or whose time fields
// are no numbers.
std::optional<PerformanceName> ParsePerformanceName(const std::string& fileName);

}  // namespace mv2::mainapp
