#pragma once

// A reference-protocol bike on a pseudo-terminal whose answers take the line
// time of 9600 baud (about 1.04 ms a byte), written from the protocol's side:
// it acknowledges the start and set-grade commands, answers identify and
// request data, and notes when each answer began to go out and when each
// set-grade command had arrived whole.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mv2::bench {

using steady = std::chrono::steady_clock;

class LinePacedBike {
public:
    LinePacedBike();
    ~LinePacedBike();

    // The terminal the code under test opens.
    const std::string& devicePath() const { return path_; }

    // The power the next data answer carries goes up by one with every answer;
    // when the answer carrying `watts` began to go out.
    bool answerStarted(int watts, steady::time_point& at);
    // Set-grade commands that arrived whole, with their times.
    std::vector<steady::time_point> gradesArrived();

    static constexpr std::chrono::microseconds kByteTime{1042};

private:
    void run();
    void answer(const std::string& frame);
    void sendPaced(const std::string& bytes);

    int master_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    int watts_ = 1;
    std::vector<steady::time_point> started_;  // index: watts
    std::vector<steady::time_point> grades_;
    std::thread thread_;
};

// A reference frame: STX, body, ETX, the two checksum digits.
std::string referenceFrameText(const std::string& body);

}  // namespace mv2::bench
