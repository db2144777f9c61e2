#pragma once

#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"

#include <optional>
#include <string>
#include <vector>

class EIHistory;

namespace mv2::core {

// Performance files of the earlier version (".mvp") become ride-history files that
// replay by speed on the new courses: the time series of speed and readings is kept,
// the recorded positions are not.

// Reads one performance file into `history`, every sample with the identity
// placement. Returns the ride's total time (0 for a file older than version 3.0,
// which has none), or nothing when the file is skipped: it does not open, it is of
// version 2.0, it was ridden with free steering, or its header is short. A sample
// cut short ends the samples; those before it are kept.
std::optional<float> ReadOldPerformanceFile(const std::string& path, EIHistory& history);

// Where the converted ride of course `courseIndex` goes: the data folder's
// "Courses/BK2-0%02d/MV1-<old name>" with the extension "m2p". The folder is a
// bike folder whatever the sport, and its number is the course index + 1 after
// "BK2-0" (course index 99 gives "BK2-0100"), as the engine has always named it.
std::string ConvertedHistoryPath(const std::string& dataPath, int courseIndex, const std::string& oldFileName);

// What converting one folder did, by old file name.
struct PerformanceConversionReport {
    std::vector<std::string> converted;  // a ride-history file was written
    std::vector<std::string> skipped;    // nothing to convert (see ReadOldPerformanceFile; a ride of 1 s or less)
    std::vector<std::string> failed;     // the ride-history file could not be written
    bool ok() const { return failed.empty(); }
};

// Converts every "*.mvp" file of `folder` (name order) for course `courseIndex`
// into the data folder `dataPath`, making the course folder when a file is to be
// written there. Needs no running engine.
PerformanceConversionReport ConvertPerformanceFolder(const std::string& folder, int courseIndex,
                                                     const std::string& dataPath);

// The records of the quiet course-preview start that reading the old files runs
// under: no rider slot followed, no sound, no steering, windowed, the given course.
void PrepareConversionStart(_GameStruct& game, _GlobalDataStruct& global, int sport, int course);

}  // namespace mv2::core
