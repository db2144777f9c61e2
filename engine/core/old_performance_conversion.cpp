/*
 * Turns old performance files into ride-history files, one folder at a time.
 * ConvertPerformanceFolder lists the files, has ReadOldPerformanceFile fill a fresh history from
 * each, and saves the result under the path ConvertedHistoryPath builds. A file that yields no
 * usable ride is reported as skipped and a write that does not succeed as failed; the loop goes on
 * with the next file either way.
 */
#include "engine/core/old_performance_conversion.h"

#include "engine/core/debug_log.h"
#include "engine/core/ride_history.h"
#include "platform/paths/paths.h"
#include "platform/scene/chunk.h"
#include "platform/scene/stream.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace mv2::core {
namespace {

constexpr float kVersionWithoutSteering = 2.0f;  // never converted
constexpr float kVersionWithAltitude = 3.0f;

// The field order matters: readOldSample fills this by position, with grade ahead of heartRate
// although the file holds grade after power.
struct OldSample {
    float time = 0, speed = 0, grade = 0;
    int32_t heartRate = 0, cadence = 0, power = 0, altitude = 0;
};

// One sample and the placement chunk after it, whose body is passed over. The
// chunk's size is checked against what the file still holds before it is skipped.
bool readOldSample(scene::Stream& stream, bool withAltitude, OldSample& s) {
    const auto time = stream.readReal();
    const auto speed = stream.readReal();
    const auto heartRate = stream.readI32();
    const auto cadence = stream.readI32();
    const auto power = stream.readI32();
    const auto grade = stream.readReal();
    // Without altitude the value is a present 0, so the check below does not take it for a failed
    // read.
    const auto altitude = withAltitude ? stream.readI32() : std::optional<int32_t>(0);
    if (!time || !speed || !heartRate || !cadence || !power || !grade || !altitude) return false;
    const auto chunk = scene::readChunkHeader(stream);
    if (!chunk || !stream.skip(chunk->size)) return false;
    // s is assigned only after the sample and its chunk have both been read, so a sample cut short
    // never reaches the history.
    s = {*time, *speed, *grade, *heartRate, *cadence, *power, *altitude};
    return true;
}

// "Rides\Old" becomes "Rides/Old/". An empty folder stays empty, since adding '/' would turn it
// into the root.
std::string nativeFolder(const std::string& folder) {
    std::string native = folder;
    std::replace(native.begin(), native.end(), '\\', '/');
    if (!native.empty() && native.back() != '/') native += '/';
    return native;
}

void logConversion(const std::string& text) {
    WriteDebugLog(("ConvertPerformanceFiles() => " + text).c_str(), nullptr, 0, false, 0, true);
}

}  // namespace

std::optional<float> ReadOldPerformanceFile(const std::string& path, EIHistory& history) {
    auto stream = scene::openFileStream(path, scene::FileMode::Read);
    if (!stream) return std::nullopt;
    const auto version = stream->readReal();
    if (!version || *version == kVersionWithoutSteering) return std::nullopt;

    const bool withAltitude = *version == kVersionWithAltitude;
    float totalSeconds = 0;
    if (withAltitude) {
        const auto freeSteering = stream->readI32();
        if (!freeSteering || *freeSteering == 1) return std::nullopt;
        const auto total = stream->readReal();
        if (!total) return std::nullopt;
        totalSeconds = *total;
    }

    OldSample s;
    while (readOldSample(*stream, withAltitude, s))
        history.AddSample(scene::Matrix::identity(), 0, s.speed, s.time, s.heartRate, s.cadence, s.power, s.grade,
                          s.altitude);
    return totalSeconds;
}

// With dataPath "Data/", index 4 and "ride.mvp" the result is "Data/Courses/BK2-005/MV1-ride.m2p".
// dataPath must end in its separator, as none is added here. The last three characters are
// replaced whatever they are, so the old name needs a three-letter extension.
std::string ConvertedHistoryPath(const std::string& dataPath, int courseIndex, const std::string& oldFileName) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "Courses/BK2-0%02d/", courseIndex + 1);
    std::string path = dataPath + folder + "MV1-" + oldFileName;
    if (path.size() >= 3) path.replace(path.size() - 3, 3, "m2p");
    return path;
}

PerformanceConversionReport ConvertPerformanceFolder(const std::string& folder, int courseIndex,
                                                     const std::string& dataPath) {
    PerformanceConversionReport report;
    const std::string source = nativeFolder(folder);
    std::optional<bool> targetFolderMade;  // tried once, before the first file is written
    for (const auto& found : paths::list(source, "*.mvp")) {
        const std::string name = found.filename().string();
        EIHistory history;
        const auto totalSeconds = ReadOldPerformanceFile(source + name, history);
        if (!totalSeconds || !EIHistory::IsLongEnoughToSave(*totalSeconds)) {
            report.skipped.push_back(name);
            continue;
        }
        const std::string target = ConvertedHistoryPath(dataPath, courseIndex, name);
        // Index and data folder are fixed for the call, so every target has the same parent and
        // one attempt serves all files. A failed attempt is remembered as false, and each later
        // ride then goes to failed without another try.
        if (!targetFolderMade) {
            const auto targetFolder = std::filesystem::path(target).parent_path();
            targetFolderMade = !dataPath.empty() && paths::makeOwnerFolder(targetFolder);
            if (!*targetFolderMade) logConversion("cannot make the folder " + targetFolder.string());
        }
        // The folder test comes first so that Save does not run without a folder; of Save's result
        // only the kSavedHistory bit counts.
        if (*targetFolderMade && (history.Save(target, 0, *totalSeconds, 0) & EIHistory::kSavedHistory)) {
            report.converted.push_back(name);
        } else {
            report.failed.push_back(name);
        }
    }
    if (!report.ok()) logConversion(std::to_string(report.failed.size()) + " file(s) not converted from " + source);
    return report;
}

// Fields not assigned here keep whatever the caller's records already hold.
void PrepareConversionStart(_GameStruct& game, _GlobalDataStruct& global, int sport, int course) {
    game.PreviewMode = true;
    game.OwnSlot = 0;
    game.FollowedRider = 0;
    game.AutoStartStop = false;
    game.Steering = false;
    game.HUDMode = 1;
    game.Sound = 0;
    game.ScreenRes = 0;
    game.Sport = sport;
    game.CourseID = course;
    global.GSSpectator = false;
}

}  // namespace mv2::core
