#pragma once

#include "engine/core/history_sample.h"
#include "platform/scene/matrix.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A recorded ride: quarter-second samples of the rider's placement, speed and
// readings. The local rider's history records while it rides and is saved as a
// ride-history file (".m2p") with a text export (".raw"); a pacer's history is
// loaded from such a file and played back by race time.
class EIHistory {
public:
    // Result bits of Save.
    static constexpr int kSavedHistory = 1;
    static constexpr int kSavedExport = 2;

    // The file format this engine writes and reads.
    static constexpr float kFileVersion = 4.0f;
    // Samples closer together than this are not kept.
    static constexpr float kSampleInterval = 0.25f;

    // Seconds since local midnight; the export's start time of day comes from it.
    using TimeOfDaySource = std::function<int32_t()>;

    EIHistory();
    virtual ~EIHistory();
    EIHistory(const EIHistory&) = delete;
    EIHistory& operator=(const EIHistory&) = delete;

    // Records one instant. A rider beside the course line (lateralOffset feet to
    // the right) is recorded on the line itself, so playback follows the line.
    // 1 when the sample was kept; 0 when it came within a quarter second of the
    // last one or no memory was left.
    int AddSample(const mv2::scene::Matrix& matrix, float lateralOffset, float speed, float time, int32_t heartRate,
                  int32_t cadence, int32_t power, float grade, int32_t altitude);

    // Makes race time 0 the moment of the recording at which the rider had covered
    // `distance` feet (a negative distance: the recording's start). Rewinds playback.
    void SetStartDistance(float distance);

    // The recorded state at a race time. The placement is interpolated between the
    // samples around that time. `distanceStep` tells the caller how far the pacer
    // moved since the last lookup: 0 not at all, -1 "by its speed", or with free
    // steering the distance between the recorded positions. heartRate, cadence and
    // power may be null; they are written only when playback reached a new sample.
    // 1 when the time lies within the recording.
    int GetStateAtTime(int ignored, bool wantSpeed, float raceTime, mv2::scene::Matrix& matrix, float& speed,
                       float& distanceStep, int32_t* heartRate, int32_t* cadence, int32_t* power);

    // Appends the samples of a ride-history file. 1 when the file was accepted
    // (also when it held no sample); 0 for a missing file, a ".csv" name, a short
    // header or another version.
    int Load(const std::string& name);

    // Writes the ride-history file and its text export. A plain name goes to the
    // data folder with the export beside it ("temp.m2p" and "temp.raw"); a name with
    // a folder is written as it stands and gets no export, nor does a converted old
    // file ("MV1-" in its name). A ride of a second or less writes nothing and leaves
    // earlier files as they were. Returns kSavedHistory and kSavedExport for the
    // files that were written in full.
    int Save(const std::string& name, float distanceFeet, float totalSeconds, int32_t freeSteering);

    // A ride of a second or less (whole milliseconds) is not saved.
    static bool IsLongEnoughToSave(float totalSeconds);

    // Tests fix the clock that the export's start time is read from.
    void SetTimeOfDaySource(TimeOfDaySource source) { timeOfDay_ = std::move(source); }

    const HistorySample* FirstSample() const { return head; }
    const HistorySample* LastSample() const { return tail; }
    float StartOffset() const { return startOffset; }
    bool IsFreeSteering() const { return freeSteering != 0; }

private:
    void Rewind();
    bool SaveHistoryFile(const std::string& path, float totalSeconds, int32_t freeSteering) const;
    bool SaveExport(const std::string& path, float distanceFeet, float totalSeconds) const;

    float lastSampleTime = 0;
    std::unique_ptr<HistorySamplePool> samplePool;  // null when it could not be made
    HistorySample* head = nullptr;
    HistorySample* tail = nullptr;
    HistorySample* cursor = nullptr;  // playback: the sample at or before the last looked-up time
    float startOffset = 0;            // recorded time that race time 0 stands for
    int32_t freeSteering = 0;         // playback measures distance from the recorded positions
    float lastLookupTime = 0;
    TimeOfDaySource timeOfDay_;
};
