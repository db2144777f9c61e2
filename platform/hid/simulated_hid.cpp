/*
 * Stands in for the system's HID interface with devices that exist only in memory.
 * SimulatedTransport lists the devices and opens them by path; each open makes a SimulatedBackend
 * that shares its SimulatedDevice with the test. The test queues input, sets feature reports or
 * unplugs through the device, and reads back what was written. The device's mutex guards the state
 * both sides touch, and arrived_ wakes a read that waits in real time.
 */
#include "platform/hid/simulated_hid.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace mv2::hid {

// One open of a device. The transport raises openCount_ before it makes this object, and the
// destructor lowers it again, so the count follows the backends alive. Errors are kept per
// backend, not in the device.
class SimulatedBackend final : public Backend {
public:
    explicit SimulatedBackend(std::shared_ptr<SimulatedDevice> device) : device_(std::move(device)) {}
    ~SimulatedBackend() override {
        std::lock_guard lock(device_->mutex_);
        --device_->openCount_;
    }

    int read(uint8_t* buffer, size_t size, uint32_t timeoutMs) override {
        SimulatedDevice& d = *device_;
        std::unique_lock lock(d.mutex_);
        if (!d.plugged_) return unplugged();
        // Waits only when there is nothing to hand out. With a timeout of 0 it goes straight on
        // and may return 0.
        if (d.input_.empty() && d.repeating_.empty() && timeoutMs > 0) {
            if (d.clock_) {
                // The wait passes on the test's clock; a report queued meanwhile is
                // taken at its end, as a real read would have taken it.
                lock.unlock();
                // queueInput and unplug take the same mutex, so holding it through the sleep would
                // block a test that calls them meanwhile.
                d.clock_->sleepMs(timeoutMs);
                lock.lock();
            } else {
                d.arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return !d.input_.empty() || !d.plugged_; });
            }
            // The device may have been unplugged during the wait, so the earlier check does not
            // hold any more.
            if (!d.plugged_) return unplugged();
        }
        Report report;
        // Queued reports go first, in order, and each is used up. The repeating one is copied, so
        // it answers every read that finds the queue empty.
        if (!d.input_.empty()) {
            report = std::move(d.input_.front());
            d.input_.pop_front();
        } else if (!d.repeating_.empty()) {
            report = d.repeating_;
        } else {
            return 0;
        }
        // A report longer than the buffer is cut, as Backend::read describes: 64 bytes read into
        // 10 give 10, and the rest is lost.
        const size_t n = std::min(size, report.size());
        std::memcpy(buffer, report.data(), n);
        return int(n);
    }

    int write(const uint8_t* data, size_t size) override {
        SimulatedDevice& d = *device_;
        // The handler is copied under the lock and called after it is released, so it can call
        // back into the device, for example to queue the answer to this report. The report is
        // recorded before that, so outputs() already includes it.
        std::function<void(const Report&)> handler;
        Report report(data, data + size);
        {
            std::lock_guard lock(d.mutex_);
            if (!d.plugged_) return unplugged();
            d.outputs_.push_back(report);
            handler = d.handler_;
        }
        if (handler) handler(report);
        return int(size);
    }

    int getFeature(uint8_t* buffer, size_t size) override {
        SimulatedDevice& d = *device_;
        std::lock_guard lock(d.mutex_);
        if (!d.plugged_) return unplugged();
        // buffer[0] picks the report and is then overwritten by the stored bytes, so a report
        // given to setFeature should itself begin with its ID.
        auto it = d.features_.find(buffer[0]);
        if (it == d.features_.end()) {
            error_ = "no such feature report";
            return -1;
        }
        const size_t n = std::min(size, it->second.size());
        std::memcpy(buffer, it->second.data(), n);
        return int(n);
    }

    int sendFeature(const uint8_t* data, size_t size) override {
        SimulatedDevice& d = *device_;
        std::lock_guard lock(d.mutex_);
        if (!d.plugged_) return unplugged();
        // Sent feature reports are only recorded. They do not change what getFeature returns.
        d.featuresSent_.emplace_back(data, data + size);
        return int(size);
    }

    bool reportDescriptor(std::vector<uint8_t>& descriptor) override {
        SimulatedDevice& d = *device_;
        std::lock_guard lock(d.mutex_);
        if (!d.plugged_) {
            unplugged();
            return false;
        }
        descriptor = d.descriptor_;
        return true;
    }

    std::string lastError() const override { return error_; }
    bool disconnected() const override { return disconnected_; }

private:
    // Returns -1 so that the report calls can pass it straight on. disconnected_ is what makes
    // Device::fail set gone_.
    int unplugged() {
        error_ = "No such device";
        disconnected_ = true;
        return -1;
    }

    std::shared_ptr<SimulatedDevice> device_;
    std::string error_;
    bool disconnected_ = false;
};

// With a null clock, reads wait in real time instead of on the test's clock.
SimulatedDevice::SimulatedDevice(Attributes attributes, Report reportDescriptor, Clock* clock)
    : attributes_(attributes), descriptor_(std::move(reportDescriptor)), clock_(clock) {}

void SimulatedDevice::queueInput(Report report) {
    {
        std::lock_guard lock(mutex_);
        input_.push_back(std::move(report));
    }
    // Notifies after the lock is released, so a woken read does not run straight into a held
    // mutex.
    arrived_.notify_all();
}

// An empty report switches the repeating input off.
void SimulatedDevice::setRepeatingInput(Report report) {
    std::lock_guard lock(mutex_);
    repeating_ = std::move(report);
}

void SimulatedDevice::setOutputHandler(std::function<void(const Report&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<Report> SimulatedDevice::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void SimulatedDevice::setFeature(uint8_t reportId, Report report) {
    std::lock_guard lock(mutex_);
    features_[reportId] = std::move(report);
}

std::vector<Report> SimulatedDevice::featuresSent() const {
    std::lock_guard lock(mutex_);
    return featuresSent_;
}

// An empty reason lets the device open again. Backends that are already open are not affected.
void SimulatedDevice::refuseOpen(std::string reason) {
    std::lock_guard lock(mutex_);
    openRefusal_ = std::move(reason);
}

void SimulatedDevice::unplug() {
    {
        std::lock_guard lock(mutex_);
        plugged_ = false;
    }
    // Wakes a waiting read at once, which then fails instead of sitting out its timeout.
    arrived_.notify_all();
}

bool SimulatedDevice::plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

int SimulatedDevice::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

std::shared_ptr<SimulatedDevice> SimulatedTransport::add(Attributes attributes, Report reportDescriptor) {
    auto device = std::make_shared<SimulatedDevice>(attributes, std::move(reportDescriptor), clock_);
    std::lock_guard lock(mutex_);
    // The number is the list's length before the insertion: the first device is /sim/hidraw0, the
    // second /sim/hidraw1.
    devices_.emplace_back("/sim/hidraw" + std::to_string(devices_.size()), device);
    return device;
}

std::vector<DeviceInfo> SimulatedTransport::enumerate(uint16_t vendorId, uint16_t productId) {
    std::lock_guard lock(mutex_);
    std::vector<DeviceInfo> found;
    for (const auto& [path, device] : devices_) {
        const Attributes& a = device->attributes();
        // Takes the device's mutex while the transport's is held. The device's methods do not take
        // the transport's, so the two cannot lock each other out.
        if (!device->plugged()) continue;
        if ((vendorId && a.vendorId != vendorId) || (productId && a.productId != productId)) continue;
        found.push_back({path, a, 0, "Simulated HID device"});
    }
    return found;
}

std::unique_ptr<Backend> SimulatedTransport::open(const std::string& path, std::string* error) {
    std::shared_ptr<SimulatedDevice> device;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [p, d] : devices_)
            if (p == path) device = d;
    }
    // An unplugged device fails like a path that does not exist, as its node would be gone on a
    // real system.
    if (!device || !device->plugged()) {
        if (error) *error = "No such file or directory";
        return nullptr;
    }
    {
        std::lock_guard lock(device->mutex_);
        if (!device->openRefusal_.empty()) {
            if (error) *error = device->openRefusal_;
            return nullptr;
        }
        ++device->openCount_;
    }
    return std::make_unique<SimulatedBackend>(device);
}

// Builds a descriptor without report IDs, sized in data bytes. For 64, 0 and 0 the parser finds 64
// fields of 8 bits and gives an input length of 65, as it counts the ID byte, and 0 for the other
// two kinds.
Report vendorReportDescriptor(uint16_t inputBytes, uint16_t outputBytes, uint16_t featureBytes) {
    Report d = {
        0x06, 0x00, 0xFF,  // usage page: vendor defined
        0x09, 0x01,        // usage 1
        0xA1, 0x01,        // collection: application
        0x15, 0x00,        // logical minimum 0
        0x26, 0xFF, 0x00,  // logical maximum 255
        0x75, 0x08,        // report size: 8 bits
    };
    auto field = [&d](uint16_t count, uint8_t mainItem) {
        if (count == 0) return;
        // The count is written low byte first: 300 is 0x012C and goes in as 2C 01.
        d.insert(d.end(), {0x96, uint8_t(count & 0xFF), uint8_t(count >> 8)});  // report count
        // The usage is repeated for each field because it does not outlast a main item, while the
        // report size set above stays in force.
        d.insert(d.end(), {0x09, 0x01, mainItem, 0x02});                        // usage 1, data variable absolute
    };
    field(inputBytes, 0x81);
    field(outputBytes, 0x91);
    field(featureBytes, 0xB1);
    d.push_back(0xC0);  // end collection
    return d;
}

}  // namespace mv2::hid
