/*
 * Files away the ride just finished. Run decides from the rider's setting whether to save, asking
 * if need be, and save reads time and distance from the ride's export, works back to the start
 * time and builds the file names from it. The ride file then goes to the course's folder and the
 * export to the rider's RAW folder, and the workout is logged. Run reports the outcome in a
 * message box.
 */
#include "mainapp/src/menu_frame/after_ride_save.h"

#include "engine/core/data_folder.h"
#include "engine/core/date_value.h"
#include "engine/core/mv2_game.h"
#include "engine/core/time_of_day.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/workout_export.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

namespace mv2::mainapp {

namespace fs = std::filesystem;

namespace {

constexpr long kSecondsPerDay = 86400;
constexpr const char* kRideFile = "temp.m2p";
constexpr const char* kExportFile = "temp.raw";
constexpr const char* kRawFolder = "RAW Files";

// One line without its line break, "\r\n" or "\n".
bool readLine(std::istream& in, std::string& line) {
    // The files are opened in binary, so a "\r" before the line break is still there and has to be
    // removed, or the comparison with "254" would fail.
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Every value other than 0 and 1 counts as rowing; the build's own sport, 2, gives "Row".
const char* sportWord(int sport) {
    switch (sport) {
        case 0: return "Bike";
        case 1: return "Run";
        default: return "Row";
    }
}

bool copyReplacing(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // With the error_code form a failed copy is reported and returned as false instead of thrown.
    // An existing target is overwritten.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        std::fprintf(stderr, "MV2KTBike: %s not copied to %s: %s\n", from.c_str(), to.c_str(), error.message().c_str());
    return !error;
}

}  // namespace

std::optional<RideSummary> ReadRideSummary(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    do {
        if (!readLine(in, line)) return std::nullopt;
    } while (line != "254");
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
    if (!readLine(in, line) || !readLine(in, line) ||
        std::sscanf(line.c_str(), "%d.%d.%d.%d", &hours, &minutes, &seconds, &hundredths) != 4)
        return std::nullopt;
    if (!readLine(in, line)) return std::nullopt;
    // Reading all that is left lets sscanf pass over blank lines before the distance.
    const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    float distance = 0;
    if (std::sscanf(rest.c_str(), "%f", &distance) != 1) return std::nullopt;
    // A time or distance no ride can have is a damaged file, not a ride to file away.
    if (hours < 0 || minutes < 0 || seconds < 0 || hours > 10000 || !std::isfinite(distance) || distance < 0)
        return std::nullopt;
    return RideSummary{(static_cast<long>(hours) * 60 + minutes) * 60 + seconds, distance};
}

LocalTime LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            static_cast<long>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec};
}

// Counts back from now by the ride's length, across midnight if necessary. At 00:10 (600 s) after
// 1800 s the start is -1200, which becomes 85200, that is 23:40, with one day back.
RideStart RideStartTime(const LocalTime& now, long elapsedSeconds) {
    long start = now.secondsOfDay - elapsedSeconds;
    int daysBack = 0;
    for (; start < 0; ++daysBack) start += kSecondsPerDay;
    using namespace std::chrono;
    // Subtracting on sys_days carries over month and year ends, so one day before 1 January is 31
    // December of the year before.
    const year_month_day date{
        sys_days{year{now.year} / month{static_cast<unsigned>(now.month)} / day{static_cast<unsigned>(now.day)}} -
        days{daysBack}};
    RideStart r;
    r.year = static_cast<int>(date.year());
    r.month = static_cast<int>(static_cast<unsigned>(date.month()));
    r.day = static_cast<int>(static_cast<unsigned>(date.day()));
    CDateValue value;
    value.SetDate(r.month, r.day, r.year);
    r.dateValue = value.value();
    r.secondsOfDay = start;
    // "hh:mmam": the hour, the minute from its fourth character, 'p' as its sixth.
    CTimeOfDay time(static_cast<int32_t>(start));
    const std::string text = time.GetAmPmText(false);
    // atoi stops at the first character that is no digit: "11:40pm" gives 11, then 40.
    r.hour = std::atoi(text.c_str());
    r.minute = std::atoi(text.c_str() + 3);
    r.amPm = text[5] == 'p' ? 'p' : 'a';
    return r;
}

float AverageSpeed(float distance, long elapsedSeconds) {
    // Distance per hour: 10 in 1800 s is 20. A ride of zero seconds gives 0 instead of a division
    // by zero.
    return elapsedSeconds == 0 ? 0.0f : distance * 3600.0f / static_cast<float>(elapsedSeconds);
}

// The hour is not padded but the minute is, as in "2024-03-05 9-07am Dist-10.00 Avg-20.0.m2p".
std::string RideFileName(const RideStart& s, float distance, float average) {
    char name[160];
    std::snprintf(name, sizeof name, "%d-%02d-%02d %d-%02d%cm Dist-%4.2f Avg-%3.1f.m2p", s.year, s.month, s.day, s.hour,
                  s.minute, s.amPm, static_cast<double>(distance), static_cast<double>(average));
    return name;
}

std::string RawFileName(const RideStart& s, int sport) {
    char name[96];
    std::snprintf(name, sizeof name, "%s%d-%02d-%02d %d-%02d%cm.RAW", sportWord(sport), s.year, s.month, s.day, s.hour,
                  s.minute, s.amPm);
    return name;
}

AfterRideSave::Result AfterRideSave::Run(bool pelotonLAN) {
    MV2Game* game = setup_.engine->game();
    if (!game || !game->PersonalData) return Result::NotAsked;
    // AutoSave 0 asks the rider, 2 does not save, and other values save without asking. Peloton
    // LAN counts as 2 whatever the rider has set.
    const int choice = pelotonLAN ? 2 : game->PersonalData->AutoSave;
    // Taken down before the choice is acted on, so the notice also goes when nothing is saved and
    // does not stand beside the question.
    setup_.shell->HidePleaseWait();
    if (choice == 2) return Result::NotAsked;
    if (choice == 0 && !setup_.shell->AskYesNo(kQuestion, setup_.windowTitle ? setup_.windowTitle() : kTitle))
        return Result::Declined;
    const bool saved = save();
    if (saved)
        setup_.shell->ShowMessageBox(kSaved, kInformationIcon, kTitle);
    else
        setup_.shell->ShowMessageBox(kNotSaved, kErrorIcon, kTitle);
    return saved ? Result::Saved : Result::Failed;
}

// Expects the game and its personal data to exist, which Run has checked. The two copies are
// independent: a failure of the first does not stop the second, but success needs both.
bool AfterRideSave::save() {
    MV2Game& game = *setup_.engine->game();
    if (!game.GlobalData || !game.GameData) return false;
    const fs::path data = game.GlobalData->DataPath;
    const std::optional<RideSummary> ride = ReadRideSummary(data / kExportFile);
    if (!ride) {
        std::fprintf(stderr, "MV2KTBike: %s has no ride summary\n", (data / kExportFile).c_str());
        return false;
    }
    const RideStart start = RideStartTime(setup_.now(), ride->elapsedSeconds);
    const float average = AverageSpeed(ride->distance, ride->elapsedSeconds);

    // Menu mode keeps the ridden course as the selected one.
    const std::string courseFolder =
        setup_.courseFolder ? setup_.courseFolder(setup_.sport, game.GameData->RegistryCourseID)
                            : core::MakeCourseFolder(setup_.sport, game.GameData->RegistryCourseID).value_or("");
    // Without a course folder the ride file is not copied, and the save counts as failed.
    bool copied =
        !courseFolder.empty() &&
        copyReplacing(data / kRideFile, fs::path(courseFolder) / RideFileName(start, ride->distance, average));

    _PersonalDataStruct& personal = *game.PersonalData;
    // The default folder is written into the rider's record, so it remains set after this save.
    if (personal.SaveFolder.empty()) personal.SaveFolder = (data / kRawFolder).string();
    const fs::path rawFolder = personal.SaveFolder;
    std::error_code error;
    // The error is not looked at here: if the folder cannot be made, the copy into it fails and is
    // reported.
    fs::create_directories(rawFolder, error);
    const std::string rawFile = (rawFolder / RawFileName(start, setup_.sport)).string();
    // The workout log names the RAW file: without it there is nothing to log.
    const bool rawCopied = copyReplacing(data / kExportFile, rawFile);
    if (rawCopied)
        ExportWorkoutToSorbelmontLog(start.dateValue, start.secondsOfDay, ride->distance, ride->elapsedSeconds,
                                     personal, rawFile);
    if (setup_.lists) setup_.lists->SendPerformanceLists();
    return copied && rawCopied;
}

}  // namespace mv2::mainapp
