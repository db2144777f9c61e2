/*
 * Passes beat intervals to the analyzer and its results to the host. HRAnalysisStart clears the
 * last session, hands over the rider's data and sets the start time; HRAnalysisUpdate then takes
 * beats from its argument, the pod's belt or the built-in recording, in that order of preference.
 * The entry points take one mutex, and the helpers they call, with their calls to the host, run
 * while it is held.
 */
#include "Ergolink/heartrate/heart_rate_glue.h"

#include "Ergolink/heartrate/analyzer_state.h"
#include "Ergolink/heartrate/beat_recording.h"
#include "Ergolink/heartrate/fixed_point.h"

namespace mv2::heartrate {
namespace {

constexpr uint32_t kReplaySpeed = 10;
constexpr uint32_t kReplayPublishMs = 5000;
constexpr int kTargetLevel = 2;

}  // namespace

HeartRateGlue::HeartRateGlue(HeartRateHost& host, std::string podLibrary) : host_(host), pod_(std::move(podLibrary)) {}

HeartRateGlue::~HeartRateGlue() {
    std::lock_guard lock(mutex_);
    belts_.clear();
    pod_.unload();
}

void HeartRateGlue::setReplayRequested(bool requested) {
    std::lock_guard lock(mutex_);
    replayRequested_ = requested;
}

bool HeartRateGlue::analysisRunning() const {
    std::lock_guard lock(mutex_);
    return analysisRunning_;
}

// The copy is made under the lock, so a caller gets the values of one moment and not a mix of two
// updates.
AnalysisOutput HeartRateGlue::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

AnalyzerState HeartRateGlue::analyzerState() const {
    std::lock_guard lock(mutex_);
    return analyzer_.state();
}

uint32_t HeartRateGlue::beatTimeFed() const {
    std::lock_guard lock(mutex_);
    return beatTimeFed_;
}

int HeartRateGlue::SuuntoOpen(bool open) {
    std::lock_guard lock(mutex_);
    analysisRunning_ = false;
    if (!open) {
        // A monitor that is open keeps its handle; forgetting it would leave the belt
        // collecting unseen and the analysis on no source.
        if (!pod_.monitorOpen()) host_.setMonitorOpen(false);
        return 0;
    }
    // The pod is tried first even when a replay was requested. The request only turns a failed
    // load into a success with no monitor open, which lets HRAnalysisUpdate reach the recording.
    if (loadLibraryLocked() == 0) return 0;
    if (replayRequested_) {
        host_.report("Heart-rate pod not available (" + pod_.error() + "), replaying the recorded session");
        return 0;
    }
    host_.report("Heart-rate pod not available: " + pod_.error());
    return -1;
}

int HeartRateGlue::SuuntoLoadLibrary() {
    std::lock_guard lock(mutex_);
    return loadLibraryLocked();
}

int HeartRateGlue::loadLibraryLocked() {
    // Comes before the attempt, so a failed load leaves the host told that the monitor is closed.
    host_.setMonitorOpen(false);
    belts_.clear();
    if (!pod_.load()) return -1;
    host_.setMonitorOpen(true);
    return 0;
}

void HeartRateGlue::SuuntoClose() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

void HeartRateGlue::closeLocked() {
    if (analysisRunning_) analyzer_.Reset();
    if (pod_.monitorOpen()) {
        // Belt handles belong to the monitor and die with it.
        belts_.clear();
        pod_.unload();
        host_.setMonitorOpen(false);
    }
}

bool HeartRateGlue::HRAnalysisStart() {
    std::lock_guard lock(mutex_);
    lastInterval_ = 0;
    lastHeartRate_ = 0;
    replayPosition_ = 0;
    beatTimeFed_ = 0;
    lastPublished_ = 0;
    // Elapsed time counts from here and beatTimeFed_ from zero, so the two can be compared during
    // the session.
    startTime_ = host_.now();

    // A new session starts from nothing: no load, no peak effect and no rider data of
    // the session before.
    analyzer_.Reset();
    analyzer_.ClearParameters();
    output_ = AnalysisOutput{};
    host_.publish(FirstBeatDataOf(output_));

    const HeartRateProfile p = host_.profile();
    analyzer_.SetParameter(kMaxHeartRate, p.maxHR);
    // The profile holds tenths: level 75 becomes class 7.5.
    analyzer_.SetParameter(kActivityClass, p.activityLevel * 0.1);
    analyzer_.SetParameter(kAge, p.age);
    analyzer_.SetParameter(kHeightCm, p.heightCm);
    analyzer_.SetParameter(kWeightKg, p.weightLb * 0.4545);
    analyzer_.SetParameter(kRespirationModifier, 0);
    // The profile's 1 becomes the analyzer's 2, a man; other values become 1.
    analyzer_.SetParameter(kGender, p.gender == 1 ? 2 : 1);
    analyzer_.SetTargetLevel(kTargetLevel);

    if (!analyzer_.EstimateMissingParameters()) {
        analysisRunning_ = true;
        return true;
    }
    host_.report("Heart-rate analysis not started: the rider data are incomplete or out of range");
    closeLocked();
    return false;
}

void HeartRateGlue::feed(int32_t interval) { analyzer_.AddBeatInterval(interval, output_); }

void HeartRateGlue::publish() {
    // The fraction is cut, so 142.9 is returned as 142. Between publications the update calls go
    // on returning the earlier rate.
    lastHeartRate_ = int(TruncToInt64(output_.heartRate));
    host_.publish(FirstBeatDataOf(output_));
}

int HeartRateGlue::HRAnalysisUpdate(int interval) {
    std::lock_guard lock(mutex_);
    if (!host_.running()) return 0;
    // Zero or a negative value asks for a poll of the belt or the recording.
    if (interval > 0) return updateFromIntervals(interval);
    if (pod_.monitorOpen()) return updateFromBelts();
    if (replayRequested_) return updateFromRecording();
    // No belt and no replay: there is no heart rate to give.
    return 0;
}

int HeartRateGlue::updateFromIntervals(int interval) {
    const uint32_t elapsed = host_.now() - startTime_;
    // The first interval serves as its own predecessor; with a zero the loop below would never
    // advance.
    if (lastInterval_ == 0) lastInterval_ = interval;
    // Beats lost in a dropout are filled with the previous interval, so beat time
    // keeps up with real time.
    while (elapsed > beatTimeFed_ + uint32_t(interval)) {
        // With 800 ms beats, 10000 ms fed and 13000 ms elapsed, this runs three times, up to
        // 12400; the real beat then brings it to 13200.
        feed(lastInterval_);
        beatTimeFed_ += uint32_t(lastInterval_);
    }
    feed(interval);
    beatTimeFed_ += uint32_t(interval);
    publish();
    lastInterval_ = interval;
    return lastHeartRate_;
}

int HeartRateGlue::updateFromBelts() {
    // The search is repeated on each poll until kMaxBelts are held, so a belt that appears later
    // still joins. Each one is set collecting, but only the first feeds the analyzer.
    while (belts_.size() < kMaxBelts) {
        PodHandle belt = pod_.nextBelt();
        if (!belt) break;
        pod_.startCollecting(belt);
        belts_.push_back(belt);
    }
    if (belts_.empty()) return lastHeartRate_;

    int fed = 0;
    while (fed < kMaxIntervalsPerPoll) {
        const int ibi = pod_.nextInterval(belts_.front());
        if (ibi <= 0) break;
        feed(ibi);
        ++fed;
    }
    if (fed == 0) return lastHeartRate_;
    publish();
    return lastHeartRate_;
}

int HeartRateGlue::updateFromRecording() {
    const uint32_t now = host_.now();
    // After three real seconds 30000 ms of beats are due, and the loop feeds until beat time
    // reaches that. The whole recording of 3,684,096 ms is used up in about 368 seconds.
    const uint32_t target = (now - startTime_) * kReplaySpeed;
    const auto recording = BeatRecording();
    while (target > beatTimeFed_ && replayPosition_ < recording.size()) {
        const int32_t interval = recording[replayPosition_++];
        feed(interval);
        beatTimeFed_ += uint32_t(interval);
    }
    if (replayPosition_ >= recording.size()) return lastHeartRate_;
    if (now - lastPublished_ > kReplayPublishMs) {
        lastPublished_ = now;
        publish();
    }
    return lastHeartRate_;
}

}  // namespace mv2::heartrate
