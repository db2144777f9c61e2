/*
 * Ties one analysis object to the live record. The free functions forward to it, while a host
 * adapter lets it read the running flag, rider data and clock and write its results back. A static
 * object creates it at load and destroys it at unload, and a call that finds none creates it
 * first.
 */
#include "Ergolink/heartrate/hr_analysis.h"

#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace ergolink {
namespace {

using mv2::heartrate::FirstBeatData;
using mv2::heartrate::HeartRateGlue;
using mv2::heartrate::HeartRateHost;
using mv2::heartrate::HeartRateProfile;

// The analysis as the live record sees it.
class LiveRecordHost final : public HeartRateHost {
public:
    bool running() const override { return g_ComStuff.bRunning; }

    HeartRateProfile profile() const override {
        const ComStuff& c = g_ComStuff;
        return {c.nMaxHR, c.nActivityLevel, c.nAge, c.nHeightCm, c.nWeightLb, c.nGender};
    }

    uint32_t now() const override { return libraryClock().milliseconds(); }

    void setMonitorOpen(bool open) override { g_ComStuff.hExtHR = open ? 1 : kInvalidHandle; }

    void publish(const FirstBeatData& data) override {
        // The results are copied as raw bytes, so the build stops if the two sizes ever differ.
        // Readers that hold g_csStats see one whole set of results.
        static_assert(sizeof(data) == sizeof(g_ComStuff.FirstBeatData));
        std::lock_guard lock(g_csStats);
        std::memcpy(g_ComStuff.FirstBeatData, &data, sizeof(data));
    }

    void report(const std::string& line) override { ERGOLINK_LOG("HRAnalysis", line.c_str()); }
};

// Defined before g_lifetime: statics are destroyed in reverse order, so the analysis goes while
// its host still exists.
LiveRecordHost g_host;
std::unique_ptr<HeartRateGlue> g_analysis;

HeartRateGlue& analysis() {
    if (!g_analysis) HRAnalysisCreate();
    return *g_analysis;
}

// Runs HRAnalysisCreate when the library loads and HRAnalysisDestroy when it unloads.
struct LibraryLifetime {
    LibraryLifetime() { HRAnalysisCreate(); }
    ~LibraryLifetime() { HRAnalysisDestroy(); }
} g_lifetime;

}  // namespace

void HRAnalysisCreate() {
    g_analysis = std::make_unique<HeartRateGlue>(g_host);
    const char* replay = std::getenv("MV2_HR_REPLAY");
    // Only the exact text 1 turns the replay on. Each create sets the request again from the
    // environment, dropping one made through HRAnalysisRequestReplay.
    g_analysis->setReplayRequested(replay && std::strcmp(replay, "1") == 0);
}

void HRAnalysisDestroy() { g_analysis.reset(); }

int SuuntoOpen(bool open) { return analysis().SuuntoOpen(open); }
int SuuntoLoadLibrary() { return analysis().SuuntoLoadLibrary(); }
void SuuntoClose() { analysis().SuuntoClose(); }
bool HRAnalysisStart() { return analysis().HRAnalysisStart(); }
int HRAnalysisUpdate(int interval) { return analysis().HRAnalysisUpdate(interval); }
void HRAnalysisRequestReplay(bool requested) { analysis().setReplayRequested(requested); }
mv2::heartrate::HeartRateGlue& heartRateAnalysis() { return analysis(); }

}  // namespace ergolink
