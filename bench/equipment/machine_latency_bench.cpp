// Machine latency: a reference-protocol bike on a pseudo-terminal, its answers
// paced at 9600 baud. Ours: from the moment an answer begins to go out to the
// moment its power shows in HLDXGetWatts, and from HLDXSetGradeValue to the
// set-grade command arriving whole. Reference, in the same run: a bare read of
// the same answers on the same line (the line time and nothing else), and for
// the grade the protocol's grade period plus its frame's line time.

#include "Ergolink/Ergolink.h"
#include "bench/equipment/line_paced_bike.h"
#include "platform/serial/serial_port.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using mv2::bench::LinePacedBike;
using mv2::bench::steady;

double ms(steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

std::string tempFolder() {
    char name[] = "/tmp/mv2-bench-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp") + "/";
}

constexpr int kSamples = 200;
constexpr int kGradeSamples = 20;

// Our latencies, value to getter and grade to wire.
void measureSession(LinePacedBike& bike, std::vector<double>& values, std::vector<double>& grades) {
    const std::string folder = tempFolder();
    InitErgolink(nullptr, folder.c_str());
    ComStuffSetSport(0);
    ComStuffSetDeviceID(40);
    ComStuffSetCOMPort(1);
    ComStuffSetBodyWeight(165, false);
    HLDXSetCourseIsLoaded(true);
    if (MovantrisComStart(true, true) != 0) return;
    int last = HLDXGetWatts(0);
    while (int(values.size()) < kSamples) {
        const int watts = HLDXGetWatts(0);
        const auto now = steady::now();
        steady::time_point started;
        if (watts != last && bike.answerStarted(watts, started)) values.push_back(ms(now - started));
        last = watts;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (int i = 0; i < kGradeSamples; ++i) {
        // At an arbitrary point of the request cadence.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + 37 * (i % 7)));
        const size_t before = bike.gradesArrived().size();
        const auto set = steady::now();
        HLDXSetGradeValue(1.0f + float(i), 0);
        while (bike.gradesArrived().size() == before && steady::now() - set < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::vector<steady::time_point> arrived = bike.gradesArrived();
        if (arrived.size() > before) grades.push_back(ms(arrived[before] - set));
    }
    MovantrisComStop();
    ShutdownErgolink();
}

// The bare read: request data, read the whole answer, nothing else.
void measureRawReads(LinePacedBike& bike, std::vector<double>& values) {
    mv2::serial::SerialPort port;
    if (port.openPath(bike.devicePath()) != 0) return;
    const std::string request = mv2::bench::referenceFrameText("03");
    for (int i = 0; i < kSamples; ++i) {
        port.write(request.data(), request.size());
        char reply[22];
        const size_t n = port.readWithin(reply, sizeof reply, 500);
        const auto now = steady::now();
        if (n != sizeof reply) continue;
        const int watts = std::stoi(std::string(reply + 7, 4), nullptr, 16);
        steady::time_point started;
        if (bike.answerStarted(watts, started)) values.push_back(ms(now - started));
    }
}

void BM_MachineLatency(benchmark::State& state) {
    std::vector<double> ours, raw, grades;
    for (auto _ : state) {
        LinePacedBike bike;
        setenv("MV2_COMPORT_1", bike.devicePath().c_str(), 1);
        measureSession(bike, ours, grades);
        measureRawReads(bike, raw);
    }
    const double lineTimeMs = 22 * ms(LinePacedBike::kByteTime);
    const double gradeReferenceMs = 250 + 10 * ms(LinePacedBike::kByteTime);
    state.counters["value_ours_p50_ms"] = percentile(ours, 0.5);
    state.counters["value_ours_p99_ms"] = percentile(ours, 0.99);
    state.counters["value_raw_p50_ms"] = percentile(raw, 0.5);
    state.counters["value_raw_p99_ms"] = percentile(raw, 0.99);
    state.counters["value_ratio_p99"] = percentile(ours, 0.99) / std::max(percentile(raw, 0.99), 1e-9);
    state.counters["value_goal_ms"] = lineTimeMs + 5;
    state.counters["grade_ours_p99_ms"] = percentile(grades, 0.99);
    state.counters["grade_ref_ms"] = gradeReferenceMs;
    state.counters["grade_ratio"] = percentile(grades, 0.99) / gradeReferenceMs;
}
BENCHMARK(BM_MachineLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
