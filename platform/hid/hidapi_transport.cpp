// The system's HID interface: hidapi on hidraw, with the report descriptor read
// from the hidraw node itself.

#include "platform/hid/hid_device.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace mv2::hid {

namespace {

// hidapi speaks wide strings; the rest of the program UTF-8.
std::string utf8(const wchar_t* text) {
    // Takes each wchar_t as one whole code point, which fits Linux, where it is 32 bits wide.
    // U+00E9 lands in the two-byte branch and gives C3 A9. Values from 0x110000 up are no code
    // points, match no branch and are left out. A null text gives an empty string.
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        const uint32_t c = uint32_t(*text);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Starts hidapi once, even when several threads ask together. A failed start is not tried again:
// ok stays false for the rest of the run.
bool initialised() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = hid_init() == 0; });
    return ok;
}

// Owns the hid_device and closes it on destruction. A negative result from a report call goes
// through noteFailure, so lastError and disconnected describe the latest failure. The path is kept
// because the descriptor and the test for an unplugged device both go to the node rather than
// through hidapi.
class HidapiBackend final : public Backend {
public:
    HidapiBackend(hid_device* device, std::string path) : device_(device), path_(std::move(path)) {}
    ~HidapiBackend() override { hid_close(device_); }

    int read(uint8_t* buffer, size_t size, uint32_t timeoutMs) override {
        // hidapi takes an int here and waits for ever on a negative one. Without the limit a
        // timeoutMs of 0xFFFFFFFF would become -1; with it the wait ends after a little under 25
        // days.
        const int n = hid_read_timeout(device_, buffer, size, int(std::min<uint32_t>(timeoutMs, INT_MAX)));
        if (n < 0) noteFailure();
        return n;
    }
    int write(const uint8_t* data, size_t size) override {
        const int n = hid_write(device_, data, size);
        if (n < 0) noteFailure();
        return n;
    }
    int getFeature(uint8_t* buffer, size_t size) override {
        const int n = hid_get_feature_report(device_, buffer, size);
        if (n < 0) noteFailure();
        return n;
    }
    int sendFeature(const uint8_t* data, size_t size) override {
        const int n = hid_send_feature_report(device_, data, size);
        if (n < 0) noteFailure();
        return n;
    }
    bool reportDescriptor(std::vector<uint8_t>& descriptor) override {
        // hidapi of this release has no call for it; hidraw answers on its own node.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error_ = path_ + ": " + std::strerror(errno);
            return false;
        }
        int size = 0;
        hidraw_report_descriptor raw{};
        // The size is asked for first because HIDIOCGRDESC reads raw.size to know how many bytes
        // to copy. A size above HID_MAX_DESCRIPTOR_SIZE would not fit into raw.value.
        bool ok = ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size >= 0 && size <= HID_MAX_DESCRIPTOR_SIZE;
        if (ok) {
            raw.size = uint32_t(size);
            ok = ioctl(fd, HIDIOCGRDESC, &raw) == 0;
        }
        // The message is built before the node is closed, since close may change errno.
        if (!ok) error_ = path_ + ": report descriptor: " + std::strerror(errno);
        ::close(fd);
        // The caller's vector is changed only when both requests succeeded.
        if (ok) descriptor.assign(raw.value, raw.value + raw.size);
        return ok;
    }
    std::string lastError() const override { return error_; }
    bool disconnected() const override { return disconnected_; }

private:
    // Has to run straight after the failed call, before another hidapi call replaces the error
    // text.
    void noteFailure() {
        error_ = utf8(hid_error(device_));
        if (error_.empty()) error_ = "the HID call failed";
        // An unplugged device takes its hidraw node with it.
        disconnected_ = ::access(path_.c_str(), F_OK) != 0;
    }

    hid_device* device_;
    std::string path_;
    std::string error_;
    bool disconnected_ = false;
};

class HidapiTransport final : public Transport {
public:
    std::vector<DeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override {
        std::vector<DeviceInfo> found;
        if (!initialised()) return found;
        // hidapi takes 0 as a wildcard for either ID, which is the rule Transport::enumerate
        // promises.
        hid_device_info* list = hid_enumerate(vendorId, productId);
        for (hid_device_info* d = list; d; d = d->next) {
            DeviceInfo info;
            // A std::string must not be built from a null pointer, so a missing path becomes an
            // empty one.
            info.path = d->path ? d->path : "";
            info.attributes = {d->vendor_id, d->product_id, d->release_number};
            info.interfaceNumber = d->interface_number;
            info.product = utf8(d->product_string);
            found.push_back(std::move(info));
        }
        // The entries were copied into strings of their own, so the list can go.
        hid_free_enumeration(list);
        return found;
    }

    std::unique_ptr<Backend> open(const std::string& path, std::string* error) override {
        if (!initialised()) {
            if (error) *error = "the HID library did not start";
            return nullptr;
        }
        // hidapi gives no reason for a failed open; the node itself does.
        const int probe = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0) {
            if (error) *error = std::strerror(errno);
            return nullptr;
        }
        ::close(probe);
        // The open can still fail after the probe succeeded, for instance when the device is
        // unplugged in between. No hid_device exists then, so the error is asked for with null.
        hid_device* device = hid_open_path(path.c_str());
        if (!device) {
            if (error) *error = utf8(hid_error(nullptr));
            return nullptr;
        }
        return std::make_unique<HidapiBackend>(device, path);
    }
};

}  // namespace

Transport& systemTransport() {
    static HidapiTransport transport;
    return transport;
}

}  // namespace mv2::hid
