#pragma once

// The USB HID machines as simulated devices of platform/hid, each speaking its side of
// the exchange without the library's own frame code:
// - the USB sensor set with steering (0461:0020) sends its four 16-bit values, low
//   byte first, in reports of eight bytes without a report ID;
// - the USB bike or treadmill (9938:4024) takes reference-protocol frames in output
//   reports (report ID, frame length, frame) and answers in input reports of 64 bytes
//   (ACK, NAK or a frame, zeros after it).

#include "platform/hid/simulated_hid.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ergolink::testing {

class UsbSensorBoxSim {
public:
    explicit UsbSensorBoxSim(mv2::hid::SimulatedTransport& transport)
        : device(transport.add({0x0461, 0x0020, 0x0100}, mv2::hid::vendorReportDescriptor(8, 0))) {}

    static mv2::hid::Report report(uint16_t wheelMs, uint16_t crankMs, uint16_t beatMs, uint16_t steering) {
        return {uint8_t(wheelMs), uint8_t(wheelMs >> 8), uint8_t(crankMs),  uint8_t(crankMs >> 8),
                uint8_t(beatMs),  uint8_t(beatMs >> 8),  uint8_t(steering), uint8_t(steering >> 8)};
    }
    // One report, read once.
    void send(uint16_t wheelMs, uint16_t crankMs, uint16_t beatMs, uint16_t steering) {
        device->queueInput(report(wheelMs, crankMs, beatMs, steering));
    }
    // The report the box keeps sending.
    void keepSending(uint16_t wheelMs, uint16_t crankMs, uint16_t beatMs, uint16_t steering) {
        device->setRepeatingInput(report(wheelMs, crankMs, beatMs, steering));
    }

    std::shared_ptr<mv2::hid::SimulatedDevice> device;
};

class UsbHidBikeSim {
public:
    static constexpr char kStx = 0x02, kEtx = 0x03, kAck = 0x06;

    explicit UsbHidBikeSim(mv2::hid::SimulatedTransport& transport)
        : device(transport.add({0x9938, 0x4024, 0x0001}, mv2::hid::vendorReportDescriptor(64, 64))) {
        device->setOutputHandler([this](const mv2::hid::Report& r) { onOutput(r); });
    }

    // A frame as the machine sends it: STX, text, ETX, the low byte of the sum of
    // STX..ETX as two upper-case digits.
    static std::string frame(const std::string& body) {
        std::string f = std::string(1, kStx) + body + std::string(1, kEtx);
        unsigned sum = 0;
        for (char c : f) sum += uint8_t(c);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
        return f + digits;
    }

    void setCapabilities(int caps) {
        std::lock_guard lock(mutex_);
        caps_ = caps;
    }
    void setAcknowledgeStart(bool ack) {
        std::lock_guard lock(mutex_);
        ackStart_ = ack;
    }
    void setSilent(bool silent) {
        std::lock_guard lock(mutex_);
        silent_ = silent;
    }
    // The body of the data reply after its command: speed (tenths of km/h), power,
    // cadence, heart rate, steering, the byte at offset 17 and the button bits.
    void setData(int speed, int power, int cadence, int heartRate, int steering, int buttons) {
        char body[32];
        std::snprintf(body, sizeof body, "03%04X%04X%02X%02X%02X0%02X", speed, power, cadence, heartRate, steering,
                      buttons);
        setDataFrame(frame(body));
    }
    void setDataFrame(const std::string& dataFrame) {
        std::lock_guard lock(mutex_);
        data_ = dataFrame;
    }
    // Sends a report of its own, outside any exchange.
    void sendRaw(const std::string& bytes) { device->queueInput(padded(bytes)); }

    // Frames received, in order, and those whose text after the STX begins so.
    std::vector<std::string> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<std::string> framesWithCommand(const std::string& command) const {
        std::vector<std::string> out;
        for (const std::string& f : frames())
            if (f.compare(1, command.size(), command) == 0) out.push_back(f);
        return out;
    }
    int malformedReports() const {
        std::lock_guard lock(mutex_);
        return malformed_;
    }

    std::shared_ptr<mv2::hid::SimulatedDevice> device;

private:
    static mv2::hid::Report padded(const std::string& bytes) {
        mv2::hid::Report r(64, 0);
        std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64), r.begin());
        return r;
    }

    void onOutput(const mv2::hid::Report& r) {
        std::string reply;
        {
            std::lock_guard lock(mutex_);
            // Report ID 0, the frame's length, the frame within the report.
            if (r.size() < 2 || r[0] != 0 || size_t(r[1]) + 2 > r.size() || r[1] < 6 || r[2] != kStx) {
                ++malformed_;
                return;
            }
            const std::string f(r.begin() + 2, r.begin() + 2 + r[1]);
            frames_.push_back(f);
            if (silent_) return;
            const std::string command = f.substr(1, 2);
            char body[16];
            if (command == "00") {
                std::snprintf(body, sizeof body, "00%02X00", caps_);
                reply = frame(body);
            } else if (command == "01") {
                if (ackStart_) reply = std::string(1, kAck);
            } else if (command == "03") {
                reply = data_;
            } else if (command == "04") {
                reply = std::string(1, kAck);
            }
        }
        if (!reply.empty()) device->queueInput(padded(reply));
    }

    mutable std::mutex mutex_;
    int caps_ = 0x1E;  // power, cadence, heart rate and steering
    bool ackStart_ = true;
    bool silent_ = false;
    std::string data_;
    std::vector<std::string> frames_;
    int malformed_ = 0;
};

}  // namespace ergolink::testing
