/*
 * Opens HID devices through the installed transport and passes reports to and from them with the
 * report ID in front. Device::open needs a backend and a descriptor that parses before it makes a
 * Device, and openDevice tries the matching interfaces in turn until one opens. The write and
 * feature calls check the size before they reach the backend, while readInput can judge a report
 * only after reading it. Wrong sizes end in refuse(); negative backend results end in fail(),
 * which may set gone_ and so shut off later calls.
 */
#include "platform/hid/hid_device.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

namespace mv2::hid {

namespace {

// Null means that no transport was installed. The pointer is not owned: an installed transport has
// to stay alive for as long as calls may reach it.
std::atomic<Transport*> g_transport{nullptr};

// hidraw delivers at most this much of one report; reading into a buffer this long
// tells a report that is too long from one that fits.
constexpr size_t kScratchSize = 16384 + 1;

// Pads to four digits, so 0x1A gives 001A.
std::string hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

}  // namespace

Transport& transport() {
    Transport* t = g_transport.load();
    return t ? *t : systemTransport();
}

void setTransport(Transport* t) { g_transport.store(t); }

std::unique_ptr<Device> Device::open(const DeviceInfo& info, std::string* error) {
    std::string why;
    std::unique_ptr<Backend> backend = transport().open(info.path, &why);
    if (!backend) {
        if (error) *error = info.path + ": " + why;
        return nullptr;
    }
    std::vector<uint8_t> descriptor;
    if (!backend->reportDescriptor(descriptor)) {
        if (error) *error = info.path + ": report descriptor unreadable: " + backend->lastError();
        return nullptr;
    }
    std::optional<Caps> caps = parseReportDescriptor(descriptor, &why);
    if (!caps) {
        if (error) *error = info.path + ": " + why;
        return nullptr;
    }
    std::unique_ptr<Device> device(new Device);
    device->backend_ = std::move(backend);
    device->path_ = info.path;
    device->attributes_ = info.attributes;
    device->caps_ = *caps;
    device->scratch_.resize(kScratchSize);
    return device;
}

// Copies the backend's error text, then asks whether the device is still there. gone_ is not
// cleared again, and since the report calls test it first, the text about the disconnection stays
// in error_ after an unplug.
int Device::fail() {
    error_ = backend_->lastError();
    if (backend_->disconnected()) {
        gone_ = true;
        error_ = path_ + " was disconnected: " + error_;
    }
    return kFailed;
}

int Device::refuse(std::string why) {
    error_ = std::move(why);
    refusalNotice_ = true;
    return kRefused;
}

// Reads the flag and clears it in one step; the next refusal sets it again.
bool Device::takeRefusalNotice() { return std::exchange(refusalNotice_, false); }

int Device::readInput(uint8_t* buffer, size_t size, uint32_t timeoutMs) {
    if (gone_) return kFailed;
    if (!buffer || size == 0) return refuse("no room for an input report");
    // Unnumbered reports come without their ID byte: it is put back in front.
    const size_t at = caps_.numberedReports ? 0 : 1;
    // For an unnumbered device the backend writes from index 1, so 8 bytes read become a report of
    // 9 with this 0 as its ID. For a numbered device the ID that is read overwrites the 0.
    scratch_[0] = 0;
    const int n = backend_->read(scratch_.data() + at, scratch_.size() - at, timeoutMs);
    if (n < 0) return fail();
    if (n == 0) return kTimedOut;
    const size_t length = size_t(n) + at;
    // The read went into scratch_, not the caller's buffer, so a report that is too long leaves
    // that buffer untouched.
    if (length > size) {
        return refuse(path_ + ": input report of " + std::to_string(length) + " bytes refused (at most " +
                      std::to_string(size) + " expected)");
    }
    std::memcpy(buffer, scratch_.data(), length);
    return int(length);
}

int Device::writeOutput(const uint8_t* data, size_t size) {
    if (gone_) return kFailed;
    if (!data || size == 0) return refuse(path_ + ": empty output report refused");
    // The length is 0 for a device without output reports, so this test refuses whatever is sent
    // to one.
    if (size > caps_.outputReportByteLength) {
        return refuse(path_ + ": output report of " + std::to_string(size) + " bytes refused (the device takes " +
                      std::to_string(caps_.outputReportByteLength) + ")");
    }
    const int n = backend_->write(data, size);
    return n < 0 ? fail() : n;
}

int Device::getFeature(uint8_t* buffer, size_t size) {
    if (gone_) return kFailed;
    // The size test comes before the backend call, which will read the wanted report ID from
    // buffer[0] and needs at least that byte.
    if (!buffer || size == 0 || size > caps_.featureReportByteLength) {
        return refuse(path_ + ": feature report of " + std::to_string(size) + " bytes refused (the device has " +
                      std::to_string(caps_.featureReportByteLength) + ")");
    }
    const int n = backend_->getFeature(buffer, size);
    return n < 0 ? fail() : n;
}

int Device::setFeature(const uint8_t* data, size_t size) {
    if (gone_) return kFailed;
    if (!data || size == 0 || size > caps_.featureReportByteLength) {
        return refuse(path_ + ": feature report of " + std::to_string(size) + " bytes refused (the device has " +
                      std::to_string(caps_.featureReportByteLength) + ")");
    }
    const int n = backend_->sendFeature(data, size);
    return n < 0 ? fail() : n;
}

void Device::flushInput() {
    if (gone_) return;
    // Bounded: a device that reports faster than it is read would otherwise keep this
    // going for ever.
    for (int i = 0; i < 256; ++i) {
        // A timeout of 0 makes this a poll: it returns 0 as soon as nothing is waiting.
        const int n = backend_->read(scratch_.data(), scratch_.size(), 0);
        if (n < 0) {
            fail();
            return;
        }
        if (n == 0) return;
    }
}

std::unique_ptr<Device> openDevice(uint16_t vendorId, uint16_t productId, std::string* error) {
    const std::vector<DeviceInfo> present = transport().enumerate(vendorId, productId);
    std::string reasons;
    for (const DeviceInfo& info : present) {
        // Enumeration filters already; a transport that does not is held to the IDs here.
        if (info.attributes.vendorId != vendorId || info.attributes.productId != productId) continue;
        std::string why;
        // The first device to open wins, and the reasons gathered from those before it are
        // dropped.
        if (std::unique_ptr<Device> device = Device::open(info, &why)) return device;
        if (!reasons.empty()) reasons += "; ";
        reasons += why;
    }
    // Each failed open adds at least its path to reasons, so an empty string means that no
    // interface matched the IDs.
    if (error) {
        *error = reasons.empty() ? "no USB device " + hex4(vendorId) + ":" + hex4(productId) + " is plugged in"
                                 : "USB device " + hex4(vendorId) + ":" + hex4(productId) + " did not open: " + reasons;
    }
    return nullptr;
}

}  // namespace mv2::hid
