#pragma once

// HID devices that exist only in memory, behind a transport that a test installs with
// setTransport. A simulated device behaves as hidraw presents a real one: it has a
// report descriptor (the layer reads its capabilities from it), input reports arrive
// as the device sends them (with their ID first only when the descriptor numbers its
// reports), output reports are handed to the device's handler as the host wrote them
// (ID first), and a device that is unplugged vanishes from enumeration and fails
// every call of the handles still open on it. What the device says is the test's:
// a simulator of a machine answers in the handler.

#include "platform/clock/clock.h"
#include "platform/hid/hid_device.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mv2::hid {

using Report = std::vector<uint8_t>;

class SimulatedDevice {
public:
    SimulatedDevice(Attributes attributes, Report reportDescriptor, Clock* clock);

    const Attributes& attributes() const { return attributes_; }

    // One report the device sends.
    void queueInput(Report report);
    // A report the device sends whenever it is read and nothing else waits, as a
    // sensor that reports continually does. Empty: none.
    void setRepeatingInput(Report report);
    // Called with every output report the host writes. The handler may queue input;
    // it runs on the writer's thread, without the device's lock.
    void setOutputHandler(std::function<void(const Report&)> handler);
    std::vector<Report> outputs() const;
    // The feature report the host reads with this ID (ID first).
    void setFeature(uint8_t reportId, Report report);
    std::vector<Report> featuresSent() const;
    // Every open call fails with this reason (as for a node the rider may not open).
    void refuseOpen(std::string reason);

    void unplug();
    bool plugged() const;
    // Handles the host has open on the device now.
    int openCount() const;

private:
    friend class SimulatedTransport;
    friend class SimulatedBackend;

    Attributes attributes_;
    Report descriptor_;
    Clock* clock_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Report> input_;
    Report repeating_;
    std::function<void(const Report&)> handler_;
    std::vector<Report> outputs_;
    std::map<uint8_t, Report> features_;
    std::vector<Report> featuresSent_;
    std::string openRefusal_;
    bool plugged_ = true;
    int openCount_ = 0;
};

class SimulatedTransport final : public Transport {
public:
    // Reads that wait for a report wait on this clock (real time when null).
    explicit SimulatedTransport(Clock* clock = nullptr) : clock_(clock) {}

    // A new device, plugged in at /sim/hidraw<N>.
    std::shared_ptr<SimulatedDevice> add(Attributes attributes, Report reportDescriptor);

    std::vector<DeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<Backend> open(const std::string& path, std::string* error) override;

private:
    Clock* clock_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<SimulatedDevice>>> devices_;
};

// Installs a simulated transport for the life of a test and restores the system's.
class ScopedSimulatedTransport {
public:
    explicit ScopedSimulatedTransport(Clock* clock = nullptr) : transport(clock) { setTransport(&transport); }
    ~ScopedSimulatedTransport() { setTransport(nullptr); }
    SimulatedTransport transport;
};

// A vendor-defined descriptor of one collection with unnumbered reports of the given
// data lengths (0: no report of that kind).
Report vendorReportDescriptor(uint16_t inputBytes, uint16_t outputBytes, uint16_t featureBytes = 0);

}  // namespace mv2::hid
