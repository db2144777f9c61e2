#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mv2::mainapp {

class MenuEngine;
class MenuShell;
class SettingsLists;

// What the ride's text export ends with: its elapsed time and distance (miles).
struct RideSummary {
    long elapsedSeconds = 0;
    float distance = 0;
};

// Reads the summary of a ride's text export: after the line "254" comes the last
// sample, then "hh.mm.ss.hundredths", the line "256" and the distance. Nothing when
// the file does not open or ends before these values. The export ends its lines
// with "\r\n"; a bare "\n" is taken as well.
std::optional<RideSummary> ReadRideSummary(const std::filesystem::path& file);

// The local calendar date and the time of day in seconds after midnight.
struct LocalTime {
    int year = 1980, month = 1, day = 1;
    long secondsOfDay = 0;
};
LocalTime LocalTimeNow();

// When a ride that ended at `now` after `elapsedSeconds` began: a start before
// midnight is dated the day before. Hours are 12-hour ones with 'a' or 'p'.
struct RideStart {
    int year = 1980, month = 1, day = 1;
    int32_t dateValue = 0;  // year x 1000 + day of the year
    long secondsOfDay = 0;
    int hour = 12, minute = 0;
    char amPm = 'a';
};
RideStart RideStartTime(const LocalTime& now, long elapsedSeconds);

// Miles per hour; 0 for a ride without time.
float AverageSpeed(float distance, long elapsedSeconds);

// "2026-12-27 2-35pm Dist-2.50 Avg-20.0.m2p"
std::string RideFileName(const RideStart& start, float distance, float average);
// "Row2026-12-27 2-35pm.RAW" (the sport word: "Bike", "Run" or "Row" for sports 0, 1, 2)
std::string RawFileName(const RideStart& start, int sport);

// The save of a finished ride after the rider is back in the menus: the recorded
// ride (temp.m2p) is copied into the course's folder under a name with its date,
// distance and average, its text export (temp.raw) into the rider's RAW folder, and
// the workout goes to the other training program's log. The rider is asked first
// when the profile asks for it. The menus say "saved" only when both copies were
// made; otherwise they say that it failed.
class AfterRideSave {
public:
    struct Setup {
        MenuEngine* engine = nullptr;
        MenuShell* shell = nullptr;
        // The performance lists are sent again after a save; may be null.
        SettingsLists* lists = nullptr;
        // The render window's title, which the question carries.
        std::function<std::string()> windowTitle;
        int sport = 2;  // the program's build sport
        // The course's data folder (made when missing); empty when it cannot be made.
        std::function<std::string(int sport, int course)> courseFolder;
        std::function<LocalTime()> now = LocalTimeNow;
    };

    // What one save did.
    enum class Result { NotAsked, Declined, Saved, Failed };

    explicit AfterRideSave(Setup setup) : setup_(std::move(setup)) {}

    // The save with the profile's save method (0 ask, 1 save, 2 never), or never
    // for a LAN peloton station.
    Result Run(bool pelotonLAN);

    static constexpr const char* kTitle = "Movantris 2 KT";
    static constexpr const char* kQuestion = "Do you want to save the session's performance data?";
    static constexpr const char* kSaved = "The session's performance data has been saved.";
    static constexpr const char* kNotSaved = "The session's performance data could not be saved.";
    static constexpr int kInformationIcon = 64;
    static constexpr int kErrorIcon = 16;

private:
    // True when both copies were made.
    bool save();

    Setup setup_;
};

}  // namespace mv2::mainapp
