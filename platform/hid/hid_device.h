#pragma once

// USB human-interface devices: finding them by vendor and product ID, and reading and
// writing their reports in the form the equipment code expects, which is the form
// Windows gives: every report begins with its report ID, a 0 for a device that does not
// number its reports (hidraw leaves that byte out of the input reports of such a
// device; it is added back here).
//
// The system's HID interface sits behind a Transport: hidapi on hidraw in the
// program, a simulated device in the tests (platform/hid/simulated_hid.h).

#include "platform/hid/report_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv2::hid {

struct Attributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

// A present HID interface, as enumeration finds it.
struct DeviceInfo {
    std::string path;  // what Transport::open takes (/dev/hidrawN)
    Attributes attributes;
    int interfaceNumber = -1;
    std::string product;  // the product string, UTF-8; may be empty
};

// One open device as the system's HID interface presents it (hidraw's rules).
class Backend {
public:
    virtual ~Backend() = default;
    // One input report: with its report ID first when the device numbers its reports,
    // without it otherwise. Bytes read (a longer report is cut to `size`), 0 when none
    // came within timeoutMs, -1 when the call failed.
    virtual int read(uint8_t* buffer, size_t size, uint32_t timeoutMs) = 0;
    // data[0] is the report ID (0 for a device without numbered reports). Bytes
    // written, or -1.
    virtual int write(const uint8_t* data, size_t size) = 0;
    // buffer[0] holds the report ID asked for; the report comes back with it in front.
    // Bytes read including that byte, or -1.
    virtual int getFeature(uint8_t* buffer, size_t size) = 0;
    virtual int sendFeature(const uint8_t* data, size_t size) = 0;
    virtual bool reportDescriptor(std::vector<uint8_t>& descriptor) = 0;
    // The system's words for the last failure.
    virtual std::string lastError() const = 0;
    // Whether the device has gone away (unplugged), rather than refused one call.
    virtual bool disconnected() const = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Present interfaces with that vendor and product ID; 0 matches any.
    virtual std::vector<DeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) = 0;
    // Null, with the system's reason in *error, when the device does not open (no
    // permission: see docs/hid.md for the udev rule).
    virtual std::unique_ptr<Backend> open(const std::string& path, std::string* error) = 0;
};

// hidapi on hidraw.
Transport& systemTransport();
// The transport every open goes through: the system's unless a test installed its own.
Transport& transport();
// Null restores the system's transport.
void setTransport(Transport* transport);

// Results of Device calls other than a byte count.
inline constexpr int kTimedOut = 0;
inline constexpr int kFailed = -1;   // the call failed; gone() says whether the device went away
inline constexpr int kRefused = -2;  // a report of the wrong size; nothing was passed on

// An open HID device. Not for use from two threads at once.
class Device {
public:
    // Opens a device that enumeration found; reads its attributes and capabilities.
    // Null, with the reason in *error, when it does not open or its report
    // descriptor cannot be read or understood.
    static std::unique_ptr<Device> open(const DeviceInfo& info, std::string* error = nullptr);

    const std::string& path() const { return path_; }
    const Attributes& attributes() const { return attributes_; }
    const Caps& caps() const { return caps_; }

    // One input report, report ID first. Its length; kTimedOut when none came within
    // timeoutMs; kRefused when the report is longer than `size` (it is dropped whole,
    // never cut); kFailed when the device failed or went away.
    int readInput(uint8_t* buffer, size_t size, uint32_t timeoutMs);
    // One output report, report ID first. Bytes written; kRefused for an empty report,
    // for a device without output reports and for a report longer than its
    // output-report length; kFailed when the device failed.
    int writeOutput(const uint8_t* data, size_t size);
    // Feature reports, report ID first, bounded by the feature-report length as above.
    int getFeature(uint8_t* buffer, size_t size);
    int setFeature(const uint8_t* data, size_t size);
    // Drops the input reports waiting to be read.
    void flushInput();

    // The device went away; every later call fails at once.
    bool gone() const { return gone_; }
    // What the last refusal or failure was, for a log line.
    const std::string& lastError() const { return error_; }
    // True once after each refusal, so that a loop logs a run of them once.
    bool takeRefusalNotice();

private:
    Device() = default;
    int fail();
    int refuse(std::string why);

    std::unique_ptr<Backend> backend_;
    std::string path_;
    Attributes attributes_;
    Caps caps_;
    std::vector<uint8_t> scratch_;  // a whole report, whatever its length
    bool gone_ = false;
    bool refusalNotice_ = false;
    std::string error_;
};

// The first present device with that vendor and product ID that opens. Null, with the
// reason in *error (none present, or why the present ones did not open).
std::unique_ptr<Device> openDevice(uint16_t vendorId, uint16_t productId, std::string* error = nullptr);

}  // namespace mv2::hid
