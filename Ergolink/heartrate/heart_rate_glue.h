#pragma once

#include "Ergolink/heartrate/analysis_output.h"
#include "Ergolink/heartrate/realtime_analyzer.h"
#include "Ergolink/heartrate/suunto_pod.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace mv2::heartrate {

// The rider data the analysis starts from, as the equipment library keeps it.
struct HeartRateProfile {
    int maxHR = 0;
    int activityLevel = 0;  // activity class x 10
    int age = 0;
    int heightCm = 0;
    int weightLb = 0;
    int gender = 0;  // 1 gives gender code 2, anything else code 1
};

// What the analysis needs of the equipment library around it.
class HeartRateHost {
public:
    virtual ~HeartRateHost() = default;
    // The session's polling runs (the live record's running flag).
    virtual bool running() const = 0;
    virtual HeartRateProfile profile() const = 0;
    // The multimedia timer, ms.
    virtual uint32_t now() const = 0;
    // Mirrors the state of the pod monitor into the live record.
    virtual void setMonitorOpen(bool open) = 0;
    // Writes the results where the host reads them, under the statistics lock.
    virtual void publish(const FirstBeatData& data) = 0;
    // A line for the library's debug log.
    virtual void report(const std::string& line) = 0;
};

// Feeds the analyzer from one of three sources and publishes its results: beat
// intervals pushed one by one (the ANT belt), the belts of the pod kit, or the
// built-in recording when a demonstration asks for it. Every entry point takes one
// lock, so a session start or close never races a source feeding on another thread.
class HeartRateGlue {
public:
    explicit HeartRateGlue(HeartRateHost& host, std::string podLibrary = "SuuntoPod");
    ~HeartRateGlue();
    HeartRateGlue(const HeartRateGlue&) = delete;
    HeartRateGlue& operator=(const HeartRateGlue&) = delete;

    // Prepares the external belt (open = true) or the pushed source (open = false);
    // stops the analysis until the next start. 0 when the source can be used, -1 when
    // the pod kit or its monitor is missing and no replay was asked for.
    int SuuntoOpen(bool open);
    // Loads the pod kit and opens its monitor: 0, or -1 when it is missing.
    int SuuntoLoadLibrary();
    // Closes the monitor and the kit; the analysis is reset.
    void SuuntoClose();
    // Starts a new analysis from the rider data: true when it runs.
    bool HRAnalysisStart();
    // interval > 0: one pushed beat interval in ms; otherwise a poll of the belts (or
    // of the recording). Returns the last heart rate, 0 while the session does not run.
    int HRAnalysisUpdate(int interval);

    // Lets the built-in recording stand in for a missing belt (a demonstration).
    void setReplayRequested(bool requested);

    bool analysisRunning() const;
    AnalysisOutput output() const;
    AnalyzerState analyzerState() const;
    uint32_t beatTimeFed() const;

    // Limits per poll, so a kit that never stops answering cannot hold the polling thread.
    static constexpr size_t kMaxBelts = 16;
    static constexpr int kMaxIntervalsPerPoll = 64;

private:
    int loadLibraryLocked();
    void closeLocked();
    void feed(int32_t interval);
    void publish();
    int updateFromIntervals(int interval);
    int updateFromBelts();
    int updateFromRecording();

    HeartRateHost& host_;
    mutable std::mutex mutex_;
    RealtimeAnalyzer analyzer_;
    AnalysisOutput output_;
    SuuntoPod pod_;
    std::vector<PodHandle> belts_;
    bool analysisRunning_ = false;
    bool replayRequested_ = false;
    int lastHeartRate_ = 0;
    int32_t lastInterval_ = 0;
    uint32_t beatTimeFed_ = 0;
    uint32_t startTime_ = 0;
    uint32_t lastPublished_ = 0;
    size_t replayPosition_ = 0;
};

}  // namespace mv2::heartrate
