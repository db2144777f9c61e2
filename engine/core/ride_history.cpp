/*
 * Records a ride as a linked list of samples in time order and plays it back by race time.
 * AddSample appends at the tail, and Load goes through it too, so loaded samples obey the same
 * spacing rule. GetStateAtTime walks a cursor forward along the list and blends neighbouring
 * placements, while SetStartDistance shifts the recorded moment that race time 0 means. Save
 * rewinds that same cursor, then writes the history file and, for plain names, the text export.
 * The pool owns the samples; without one, recording, lookup, loading and saving return 0.
 */
#include "engine/core/ride_history.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/core/ride_history_export.h"
#include "engine/core/time_of_day.h"
#include "platform/scene/chunk.h"
#include "platform/scene/quaternion.h"
#include "platform/scene/stream.h"

#include <cmath>

using mv2::scene::Matrix;
using mv2::scene::V3d;

namespace {

// 5280 feet over 3600 seconds, so 15 mph is 22 feet per second.
constexpr float kFeetPerSecondPerMph = 1.4666667f;
// Past the end of a recording a pacer still rolls on by its speed for this long.
constexpr float kCoastAfterEnd = 5.0f;

int32_t localSecondsOfDay() {
    CTimeOfDay now;
    now.SetToNow();
    return now.seconds();
}

constexpr const char* kSourcePath = ".\\ClassBuilder\\EIHistory";
void logHistoryMessage(const std::string& text, int line) {
    WriteDebugLog(text.c_str(), kSourcePath, line, false, 0, true);
}

bool hasFolder(const std::string& name) { return name.find_first_of("\\/") != std::string::npos; }

bool endsWith(const std::string& text, const char* suffix) {
    const std::string_view end(suffix);
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The seven values that precede each sample's placement in the file.
bool writeSampleValues(mv2::scene::Stream& stream, const HistorySample& s) {
    return stream.writeReal(s.time) && stream.writeReal(s.speed) && stream.writeI32(s.heartRate) &&
           stream.writeI32(s.cadence) && stream.writeI32(s.power) && stream.writeReal(s.grade) &&
           stream.writeI32(s.altitude);
}

// Reads in the order writeSampleValues writes; the two must change together. The sample is filled
// only once all seven values have arrived.
bool readSampleValues(mv2::scene::Stream& stream, HistorySample& s) {
    const auto time = stream.readReal();
    const auto speed = stream.readReal();
    const auto heartRate = stream.readI32();
    const auto cadence = stream.readI32();
    const auto power = stream.readI32();
    const auto grade = stream.readReal();
    const auto altitude = stream.readI32();
    if (!time || !speed || !heartRate || !cadence || !power || !grade || !altitude) return false;
    s.time = *time;
    s.speed = *speed;
    s.heartRate = *heartRate;
    s.cadence = *cadence;
    s.power = *power;
    s.grade = *grade;
    s.altitude = *altitude;
    return true;
}

}  // namespace

// The non-throwing new leaves the pool null when memory runs out, which is why the methods test it
// before use.
EIHistory::EIHistory() : samplePool(new (std::nothrow) HistorySamplePool), timeOfDay_(localSecondsOfDay) {}

// The pool owns every sample, so destroying it releases them all.
EIHistory::~EIHistory() = default;

int EIHistory::AddSample(const Matrix& matrix, float lateralOffset, float speed, float time, int32_t heartRate,
                         int32_t cadence, int32_t power, float grade, int32_t altitude) {
    if (!samplePool) return 0;
    // Written so that a time that is not a number is refused as well.
    if (head && !(time - lastSampleTime >= kSampleInterval)) return 0;
    HistorySample* sample = samplePool->Allocate();
    if (!sample) return 0;

    sample->matrix = matrix;
    // The sideways direction is flattened and normalised again, so a leaning rider is still moved
    // by the full offset and not up or down. An offset of 3 moves the placement 3 feet against its
    // right vector.
    if (lateralOffset != 0) {
        V3d across = matrix.right;
        across.y = 0;
        mv2::scene::normalizeInPlace(across);
        sample->matrix.translate(across * -lateralOffset, mv2::scene::CombineOp::Post);
        sample->matrix.update();
    }
    sample->speed = speed;
    sample->time = time;
    sample->heartRate = heartRate;
    sample->cadence = cadence;
    sample->power = power;
    sample->grade = grade;
    sample->altitude = altitude;
    sample->next = nullptr;

    if (tail)
        tail->next = sample;
    else
        head = sample;
    tail = sample;
    lastSampleTime = time;
    return 1;
}

// Milliseconds are cut, not rounded: 1.0005 s becomes 1000 and is refused, 1.001 s becomes 1001
// and passes.
bool EIHistory::IsLongEnoughToSave(float totalSeconds) {
    return std::trunc(static_cast<double>(totalSeconds) * 1000.0) > 1000.0;
}

void EIHistory::Rewind() {
    cursor = head;
    lastLookupTime = 0;
}

void EIHistory::SetStartDistance(float distance) {
    Rewind();
    if (distance < 0 || !head) {
        startOffset = 0;
    } else {
        float covered = 0;
        float elapsed = 0;
        // Adds up distance from each sample's speed and the time since the one before, stopping
        // once it exceeds the target. With samples 0.25 s apart at 15 mph a step covers 5.5 feet,
        // so a distance of 10 stops after two steps (11 feet) with an offset of 0.5 s. A distance
        // beyond the recording stops at the last sample.
        for (const HistorySample* at = head; at->next && covered <= distance; at = at->next) {
            const float step = at->next->time - at->time;
            covered += at->next->speed * step * kFeetPerSecondPerMph;
            elapsed += step;
        }
        startOffset = elapsed;
    }
    Rewind();
}

int EIHistory::GetStateAtTime(int /*ignored*/, bool wantSpeed, float raceTime, Matrix& matrix, float& speed,
                              float& distanceStep, int32_t* heartRate, int32_t* cadence, int32_t* power) {
    const float t = startOffset + raceTime;
    if (!samplePool || !head) return 0;

    // Outside the recording the nearest end's placement is used. With a last sample at 600 s, a
    // lookup at 603 s sets distanceStep to -1 and leaves the caller's speed alone, so the pacer
    // rolls on; at 606 s the speed becomes 0 and distanceStep stays untouched.
    if (t < 0 || t > tail->time) {
        matrix = t < 0 ? head->matrix : tail->matrix;
        if (t > 0 && t <= tail->time + kCoastAfterEnd)
            distanceStep = -1;
        else
            speed = 0;
        return 0;
    }

    // A history that was recording has not been rewound yet.
    if (!cursor) cursor = head;
    // Taken before the cursor advances, because free steering measures the step from this sample
    // to the one reached below.
    const V3d before = cursor->matrix.pos;

    bool moved = false;
    // The cursor only moves forward, so going back in time needs a rewind first. One lookup may
    // pass several samples.
    while (cursor->next && t > cursor->next->time) {
        cursor = cursor->next;
        moved = true;
    }
    // Without free steering any new lookup time counts as movement, even between the same two
    // samples, so distanceStep becomes -1 and the readings are written again.
    if (!freeSteering && t != lastLookupTime) moved = true;
    lastLookupTime = t;

    if (const HistorySample* next = cursor->next) {
        const float span = next->time - cursor->time;
        // Between samples at 10.0 and 10.25 s, a time of 10.1 gives 0.4. Equal times would divide
        // by zero, so they take the later sample.
        const float f = span > 0 ? (t - cursor->time) / span : 1.0f;
        matrix = mv2::scene::interpolateMatrix(cursor->matrix, next->matrix, f);
    } else {
        matrix = cursor->matrix;
    }
    matrix.update();

    // Up to the start the pacer is placed but stands still, and distanceStep keeps the caller's
    // value.
    if (raceTime > 0) {
        if (!moved)
            distanceStep = 0;
        else
            distanceStep = freeSteering ? mv2::scene::length(cursor->matrix.pos - before) : -1.0f;
        speed = wantSpeed ? cursor->speed : 0;
    } else {
        speed = 0;
    }

    if (moved) {
        if (heartRate) *heartRate = cursor->heartRate;
        if (cadence) *cadence = cursor->cadence;
        if (power) *power = cursor->power;
    }
    return 1;
}

int EIHistory::Load(const std::string& name) {
    if (!samplePool || endsWith(name, ".csv")) return 0;
    auto stream = mv2::scene::openFileStream(name, mv2::scene::FileMode::Read);
    if (!stream) return 0;

    const auto version = stream->readReal();
    const auto flag = stream->readI32();
    const auto totalTime = stream->readReal();  // playback does not need it
    if (!version || !flag || !totalTime || *version != kFileVersion) return 0;
    // The flag is only raised here; loading a file without it does not clear an earlier one.
    if (*flag == 1) freeSteering = 1;

    // A damaged or truncated file keeps the samples read before the damage.
    while (true) {
        HistorySample values;
        if (!readSampleValues(*stream, values)) break;
        const auto placement = mv2::scene::readMatrixChunk(*stream);
        if (!placement) break;
        // The offset is 0 because stored placements were already moved onto the course line when
        // recorded.
        AddSample(*placement, 0, values.speed, values.time, values.heartRate, values.cadence, values.power,
                  values.grade, values.altitude);
    }
    Rewind();
    return 1;
}

bool EIHistory::SaveHistoryFile(const std::string& path, float totalSeconds, int32_t freeSteeringFlag) const {
    auto stream = mv2::scene::openFileStream(path, mv2::scene::FileMode::Write);
    if (!stream) {
        logHistoryMessage("\nRwStreamOpen( " + path + " ) failed\n", __LINE__);
        return false;
    }
    bool written = stream->writeReal(kFileVersion) && stream->writeI32(freeSteeringFlag != 0 ? 1 : 0) &&
                   stream->writeReal(totalSeconds);
    for (const HistorySample* s = head; written && s; s = s->next)
        written = writeSampleValues(*stream, *s) && mv2::scene::writeMatrixChunk(*stream, s->matrix);
    // The flush is part of the result, so data still buffered when the disk fills is not reported
    // as saved.
    if (!(written && stream->flush())) {
        logHistoryMessage("EIHistory::Save() => writing " + path + " failed", __LINE__);
        return false;
    }
    return true;
}

bool EIHistory::SaveExport(const std::string& path, float distanceFeet, float totalSeconds) const {
    // The export opens and closes with a sample; a ride without one has nothing to export.
    if (!head) return false;
    const MV2Game* game = MV2Game::GetInstance();
    const _PersonalDataStruct personal = game && game->PersonalData ? *game->PersonalData : _PersonalDataStruct{};
    const _GameStruct* gameData = MV2Game::GetGameData();
    // The text is complete before the file is opened. Without a game the personal data are
    // defaults and the units are not metric.
    const std::string text = mv2::core::FormatRideExport(*head, *tail, personal, gameData && gameData->MetricUnits,
                                                         timeOfDay_ ? timeOfDay_() : 0, distanceFeet, totalSeconds);

    auto stream = mv2::scene::openFileStream(path, mv2::scene::FileMode::Write);
    if (!stream || !stream->write(text.data(), text.size()) || !stream->flush()) {
        logHistoryMessage("EIHistory::Save() => writing " + path + " failed", __LINE__);
        return false;
    }
    return true;
}

int EIHistory::Save(const std::string& name, float distanceFeet, float totalSeconds, int32_t freeSteeringFlag) {
    if (!samplePool) return 0;

    std::string historyPath = name;
    std::string exportPath;
    if (!hasFolder(name)) {
        const _GlobalDataStruct* global = MV2Game::GetGlobalData();
        // Without the data folder a plain name would land wherever the process stands.
        if (!global || global->DataPath.empty()) return 0;
        // The two are joined as they stand, so DataPath must end with its separator.
        historyPath = global->DataPath + name;
        // Swaps the last three characters, "temp.m2p" to "temp.raw"; the length test keeps the
        // subtraction from wrapping.
        if (name.find("MV1-") == std::string::npos && historyPath.size() >= 3)
            exportPath = historyPath.substr(0, historyPath.size() - 3) + "raw";
    }
    Rewind();

    // Checked before any file is opened: opening would empty the ride kept under
    // the same name before.
    if (!IsLongEnoughToSave(totalSeconds)) return 0;

    int result = 0;
    // The files succeed or fail separately: the export is still tried after a failed history, and
    // both together give 3.
    if (SaveHistoryFile(historyPath, totalSeconds, freeSteeringFlag)) result |= kSavedHistory;
    if (!exportPath.empty() && SaveExport(exportPath, distanceFeet, totalSeconds)) result |= kSavedExport;
    return result;
}
