// Idle cost of a CycleOps session: the share of one core that the library's
// threads use over 10 s while the trainer stands connected and idle (it only
// reports its status twice a second). Its loop waits on the port for the
// trainer's next byte. Reference, in the same run: one bare thread that waits
// on the same port for its bytes the same way (a wait of 50 ms, then a read)
// through the serial layer, the least such a session can do. Goal: under 2 %.

#include "Ergolink/Ergolink.h"
#include "bench/equipment/idle_cycleops_trainer.h"
#include "platform/serial/serial_port.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr auto kWindow = std::chrono::seconds(10);

// Nanoseconds on a CPU of every thread of the process but the caller and the
// trainer, from each thread's schedstat.
uint64_t cpuNanoseconds(pid_t leaveOut) {
    const std::string self = std::to_string(gettid());
    const std::string trainer = std::to_string(leaveOut);
    uint64_t total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    while (dirent* entry = readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id == "." || id == ".." || id == self || id == trainer) continue;
        std::ifstream schedstat("/proc/self/task/" + id + "/schedstat");
        uint64_t onCpu = 0;
        if (schedstat >> onCpu) total += onCpu;
    }
    closedir(tasks);
    return total;
}

// Percent of one core used by the other threads over the window.
double corePercentOver(pid_t leaveOut) {
    const uint64_t before = cpuNanoseconds(leaveOut);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    const double wall = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * double(cpuNanoseconds(leaveOut) - before) / wall;
}

void BM_IdleCycleOpsSession(benchmark::State& state) {
    double ours = 0, reference = 0;
    for (auto _ : state) {
        mv2::bench::IdleCycleOpsTrainer trainer;
        setenv("MV2_COMPORT_1", trainer.devicePath().c_str(), 1);
        char folder[] = "/tmp/mv2-bench-XXXXXX";
        const std::string prefix = std::string(mkdtemp(folder) ? folder : "/tmp") + "/";
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(10);
        ComStuffSetCOMPort(1);
        if (MovantrisComStart(true, true) != 0) {
            state.SkipWithError("the CycleOps session did not start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        if (!trainer.heardStartRequest()) {
            state.SkipWithError("the trainer never heard the start request");
            break;
        }
        ours = corePercentOver(trainer.threadId());
        MovantrisComStop();
        ShutdownErgolink();

        std::atomic<bool> stop{false};
        std::thread bare([&] {
            mv2::serial::SerialPort port;
            if (port.openPath(trainer.devicePath()) != 0) return;
            port.setTimeouts(mv2::serial::CommTimeouts::returnAtOnce(0, 100));
            uint8_t byte;
            while (!stop) {
                if (port.waitForInput(50)) port.read(&byte, 1);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reference = corePercentOver(trainer.threadId());
        stop = true;
        bare.join();
    }
    state.counters["ours_core_pct"] = ours;
    state.counters["ref_core_pct"] = reference;
    state.counters["ratio"] = ours / std::max(reference, 1e-9);
    state.counters["goal_pct"] = 2;
}
BENCHMARK(BM_IdleCycleOpsSession)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
