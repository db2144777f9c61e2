#pragma once

// A CycleOps trainer that stands idle on a pseudo-terminal, written from the
// trainer's side: once it has heard the start request (F1 A0 01 F2) it reports
// a running status (F1 A0 00 F2) twice a second, as a trainer with nobody
// pedalling does. Its own thread is known, so that a measurement of the
// library's threads can leave it out.

#include <sys/types.h>
#include <atomic>
#include <string>
#include <thread>

namespace mv2::bench {

class IdleCycleOpsTrainer {
public:
    IdleCycleOpsTrainer();
    ~IdleCycleOpsTrainer();

    const std::string& devicePath() const { return path_; }
    pid_t threadId() const { return tid_; }
    bool heardStartRequest() const { return started_; }

private:
    void run();

    int master_ = -1;
    int heldPort_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::atomic<pid_t> tid_{0};
    std::thread thread_;
};

}  // namespace mv2::bench
