// Beat intervals from a heart-rate belt into the beat analysis (two bytes a beat, milliseconds).
#include "Ergolink/heartrate/analysis_output.h"
#include "Ergolink/heartrate/analyzer_state.h"
#include "Ergolink/heartrate/realtime_analyzer.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mv2::heartrate;
    RealtimeAnalyzer analyzer;
    // A rider of 40 who gives no maximal heart rate, as the session passes one on.
    analyzer.SetParameter(kAge, 40);
    analyzer.SetParameter(kHeightCm, 180);
    analyzer.SetParameter(kWeightKg, 75);
    analyzer.SetParameter(kGender, 2);
    analyzer.SetParameter(kActivityClass, 5);
    analyzer.SetParameter(kRespirationModifier, 0);
    if (analyzer.EstimateMissingParameters()) __builtin_trap();  // the rider above is complete
    AnalysisOutput out;
    for (std::size_t i = 0; i + 1 < size; i += 2) analyzer.AddBeatInterval(data[i] | data[i + 1] << 8, out);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // A steady 75 beats a minute with a missed beat and an early one.
    Bytes beats;
    for (int i = 0; i < 200; ++i) {
        const int ms = i == 50 ? 1600 : i == 120 ? 350 : 800 + (i % 7) * 5;
        beats.push_back(static_cast<std::uint8_t>(ms));
        beats.push_back(static_cast<std::uint8_t>(ms >> 8));
    }
    return {beats};
}
