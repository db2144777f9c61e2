#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mv2::ride {

// A bike that speaks the reference protocol at the far end of a pseudo-terminal, for
// a ride without a real machine: it answers identify with power, cadence, heart rate
// and steering, start and set grade with ACK, and each data request with the speed it
// is set to, a cadence of 90, 120 beats a minute and 200 W; the first data reply after
// a start shows its ready button pressed, the later ones none. It keeps the grades it
// was sent (tenths of a percent).
class SimulatedBike {
public:
    SimulatedBike();
    ~SimulatedBike();
    SimulatedBike(const SimulatedBike&) = delete;
    SimulatedBike& operator=(const SimulatedBike&) = delete;

    // False when no pseudo-terminal could be made.
    bool ok() const { return fd_ >= 0; }
    // The port the equipment library opens.
    const std::string& devicePath() const { return path_; }
    void setSpeed(float mph) { speedTenths_ = static_cast<int>(mph * 10 + 0.5f); }
    std::vector<int> grades() const;

private:
    void serve();
    void answer(const std::string& frame);
    void send(const std::string& bytes);

    int fd_ = -1;
    int slaveFd_ = -1;  // kept open so the port survives the library closing it
    std::string path_;
    std::atomic<int> speedTenths_{0};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<int> grades_;
    std::string pending_;
    bool readyPressed_ = false;  // the next data reply shows the ready button
    std::thread thread_;
};

// A frame of the protocol: STX, the body, ETX and the two-digit checksum of the bytes
// from STX to ETX.
std::string ReferenceFrame(const std::string& body);

}  // namespace mv2::ride
