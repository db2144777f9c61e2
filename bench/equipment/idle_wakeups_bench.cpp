// Idle cost: how often the library's threads wake in a keyboard session that
// does nothing, counted from the kernel's context switches of each thread.
// Reference, in the same run: one bare thread that sleeps the keyboard's poll
// time (50 ms) in a loop, the least such a session can do.

#include "Ergolink/Ergolink.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr auto kWindow = std::chrono::seconds(2);

// Context switches of every thread of the process but the calling one.
long otherThreadsSwitches() {
    const std::string self = std::to_string(gettid());
    long total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    while (dirent* entry = readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id == "." || id == ".." || id == self) continue;
        std::ifstream status("/proc/self/task/" + id + "/status");
        std::string key;
        long value;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                status >> value;
                total += value;
            }
        }
    }
    closedir(tasks);
    return total;
}

double wakeupsPerSecond(long before, long after) {
    return double(after - before) / std::chrono::duration<double>(kWindow).count();
}

void BM_IdleKeyboardSession(benchmark::State& state) {
    double ours = 0, reference = 0;
    for (auto _ : state) {
        char folder[] = "/tmp/mv2-bench-XXXXXX";
        const std::string prefix = std::string(mkdtemp(folder) ? folder : "/tmp") + "/";
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(0);
        MovantrisComStart(true, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        long before = otherThreadsSwitches();
        std::this_thread::sleep_for(kWindow);
        ours = wakeupsPerSecond(before, otherThreadsSwitches());
        MovantrisComStop();
        ShutdownErgolink();

        std::atomic<bool> stop{false};
        std::thread bare([&] {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        before = otherThreadsSwitches();
        std::this_thread::sleep_for(kWindow);
        reference = wakeupsPerSecond(before, otherThreadsSwitches());
        stop = true;
        bare.join();
    }
    state.counters["ours_wakeups_per_s"] = ours;
    state.counters["ref_wakeups_per_s"] = reference;
    state.counters["ratio"] = ours / std::max(reference, 1e-9);
    state.counters["goal_per_s"] = 25;
}
BENCHMARK(BM_IdleKeyboardSession)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
