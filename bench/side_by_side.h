#pragma once

// Times our code and its reference in the same benchmark, batch by batch in turn, so
// that the machine's noise falls on both alike, and reports both and their ratio as
// counters of the one result line: ours_ns and reference_ns per call, ratio = ours /
// reference (below 1 is faster than the reference).
#include <benchmark/benchmark.h>

#include <chrono>

namespace mv2::bench {

template <typename Ours, typename Reference>
void runSideBySide(benchmark::State& state, int callsPerBatch, Ours&& ours, Reference&& reference) {
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTotal{}, referenceTotal{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < callsPerBatch; ++i) ours();
        const auto middle = Clock::now();
        for (int i = 0; i < callsPerBatch; ++i) reference();
        const auto end = Clock::now();
        oursTotal += middle - start;
        referenceTotal += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double calls = static_cast<double>(state.iterations()) * callsPerBatch;
    const double oursNs = std::chrono::duration<double, std::nano>(oursTotal).count() / calls;
    const double referenceNs = std::chrono::duration<double, std::nano>(referenceTotal).count() / calls;
    state.counters["ours_ns"] = oursNs;
    state.counters["reference_ns"] = referenceNs;
    state.counters["ratio"] = referenceNs > 0 ? oursNs / referenceNs : 0;
}

}  // namespace mv2::bench
