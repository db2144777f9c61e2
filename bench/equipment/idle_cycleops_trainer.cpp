/*
 * Plays the trainer's half of the line from one worker thread that polls the master end of the
 * terminal. The constructor sets up the terminal before the worker starts, and the atomics carry
 * the worker's id, the start flag and the stop flag between threads.
 */
#include "bench/equipment/idle_cycleops_trainer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <string>

namespace mv2::bench {

IdleCycleOpsTrainer::IdleCycleOpsTrainer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    path_ = ptsname(master_);
    // The port side stays open here, so the terminal keeps its raw settings
    // between the library's open and close.
    heldPort_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    tcgetattr(heldPort_, &tio);
    cfmakeraw(&tio);
    tcsetattr(heldPort_, TCSANOW, &tio);
    thread_ = std::thread([this] { run(); });
    while (tid_ == 0) std::this_thread::yield();
}

IdleCycleOpsTrainer::~IdleCycleOpsTrainer() {
    // The worker uses master_ until it is joined, so the descriptors are closed only after that.
    stop_ = true;
    thread_.join();
    close(heldPort_);
    close(master_);
}

void IdleCycleOpsTrainer::run() {
    // The constructor spins until this is non-zero, so threadId() is valid as soon as the object
    // exists.
    tid_ = gettid();
    using steady = std::chrono::steady_clock;
    std::string heard;
    auto nextStatus = steady::now();
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            char chunk[64];
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n > 0) heard.append(chunk, size_t(n));
            if (heard.find("\xF1\xA0\x01\xF2") != std::string::npos) started_ = true;
            // Trimmed only after the search; the last 4 bytes stay, so a request split between two
            // reads still matches.
            if (heard.size() > 256) heard.erase(0, heard.size() - 4);
        }
        if (started_ && steady::now() >= nextStatus) {
            static const char kRunning[] = {'\xF1', '\xA0', '\x00', '\xF2'};
            (void)!write(master_, kRunning, sizeof kRunning);
            nextStatus = steady::now() + std::chrono::milliseconds(500);
        }
    }
}

}  // namespace mv2::bench
