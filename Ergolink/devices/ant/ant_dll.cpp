#include "Ergolink/devices/ant/ant_dll.h"

#include "Ergolink/devices/ant/ant_messages.h"
#include "platform/registry/registry.h"
#include "platform/serial/serial_port.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace ergolink::ant {

namespace {

constexpr int kChannels = 8;
constexpr uint32_t kReadWaitMs = 20;

struct Library {
    std::mutex mutex;  // the port, the registered callbacks and their areas
    mv2::serial::SerialPort port;
    ResponseFunction response = nullptr;
    uint8_t* responseArea = nullptr;
    std::array<ChannelEventFunction, kChannels> events{};
    std::array<uint8_t*, kChannels> eventAreas{};
    std::thread reader;
    std::atomic<bool> running{false};
};

Library& lib() {
    static Library l;
    return l;
}

void fillArea(uint8_t* area, uint8_t channel, const std::vector<uint8_t>& bytes, size_t from) {
    std::memset(area, 0, kAreaSize);
    area[0] = channel;
    for (size_t i = from, at = 1; i < bytes.size() && at < size_t(kAreaSize); ++i, ++at) area[at] = bytes[i];
}

// A message shorter than its kind needs is damaged: its missing bytes would be read
// as zeros, and a response code of 0 means success.
size_t minimumPayload(uint8_t id) {
    switch (id) {
        case kChannelResponse: return 3;  // channel, answered message or event, code
        case kChannelId: return 5;        // channel, device number, type, transmission type
        case kBroadcastData: return 9;    // channel, eight data bytes
        default: return 1;                // channel (or the startup reason)
    }
}

// Hands one message to the callbacks. Runs on the reader thread only; the callbacks
// may call back into the library (set-up calls), so no lock is held while they run.
void dispatch(const Message& m) {
    Library& l = lib();
    if (m.payload.size() < minimumPayload(m.id)) return;
    const uint8_t channel = m.payload[0];
    ChannelEventFunction event = nullptr;
    uint8_t* eventArea = nullptr;
    ResponseFunction response = nullptr;
    uint8_t* responseArea = nullptr;
    {
        std::lock_guard lock(l.mutex);
        if (channel < kChannels) {
            event = l.events[channel];
            eventArea = l.eventAreas[channel];
        }
        response = l.response;
        responseArea = l.responseArea;
    }
    const bool radioEvent = m.id == kChannelResponse && m.payload[1] == kRadioEvent;
    if (radioEvent) {
        if (event) event(channel, m.payload[2]);
        return;
    }
    if (m.id == kBroadcastData) {
        if (event && eventArea) {
            fillArea(eventArea, channel, m.payload, 1);
            event(channel, kEventDataReceived);
        }
        return;
    }
    if (response && responseArea) {
        fillArea(responseArea, channel, m.payload, 1);
        response(channel, m.id);
    }
}

void readLoop() {
    Library& l = lib();
    MessageReader reader;
    uint8_t chunk[64];
    while (l.running) {
        // Wait outside the lock, so set-up calls from other threads go through; the
        // wait is bounded, so a close is seen within one step.
        if (!l.port.waitForInput(kReadWaitMs)) {
            // A hung-up line answers at once; do not spin on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        size_t n = 0;
        {
            std::lock_guard lock(l.mutex);
            if (l.port.isOpen()) n = l.port.read(chunk, sizeof chunk);
        }
        if (n == 0) {
            // Readable yet empty: the stick has gone. Keep trying gently until closed.
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadWaitMs));
            continue;
        }
        reader.append(chunk, n);
        while (auto m = reader.next()) dispatch(*m);
    }
}

bool send(uint8_t id, std::vector<uint8_t> payload) {
    Library& l = lib();
    const auto bytes = EncodeMessage(id, payload);
    std::lock_guard lock(l.mutex);
    if (!l.port.isOpen()) return false;
    return l.port.write(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

std::string StickDevicePath(int usbDevice) {
    mv2::registry::Key key;
    std::string path;
    if (mv2::registry::Key::open(mv2::registry::Hive::LocalMachine, "SOFTWARE\\Trelvan\\Ergolink\\ANT", key) ==
            mv2::registry::Success &&
        key.readString("StickDevice", path, 4096) == mv2::registry::Success && !path.empty())
        return path;
    return "/dev/ttyUSB" + std::to_string(usbDevice);
}

int ANT_Init(uint8_t usbDevice, uint32_t baud) {
    ANT_Close();
    Library& l = lib();
    {
        std::lock_guard lock(l.mutex);
        if (l.port.openPath(StickDevicePath(usbDevice)) != 0) return 0;
        if (l.port.setLineSettings({int(baud), 8, mv2::serial::Parity::None, 1}) != 0 ||
            l.port.setTimeouts(mv2::serial::CommTimeouts::returnAtOnce(0, 100)) != 0) {
            l.port.close();
            return 0;
        }
        l.port.purge(true, true);
    }
    l.running = true;
    l.reader = std::thread(readLoop);
    return 1;
}

void ANT_Close() {
    Library& l = lib();
    l.running = false;
    if (l.reader.joinable()) {
        // A callback that closes the library runs on the reader itself: it ends when
        // the callback returns.
        if (l.reader.get_id() == std::this_thread::get_id())
            l.reader.detach();
        else
            l.reader.join();
    }
    std::lock_guard lock(l.mutex);
    l.port.close();
    l.response = nullptr;
    l.responseArea = nullptr;
    l.events.fill(nullptr);
    l.eventAreas.fill(nullptr);
}

void ANT_AssignResponseFunction(ResponseFunction function, uint8_t* responseArea) {
    Library& l = lib();
    std::lock_guard lock(l.mutex);
    l.response = function;
    l.responseArea = responseArea;
}

void ANT_AssignChannelEventFunction(uint8_t channel, ChannelEventFunction function, uint8_t* receiveArea) {
    if (channel >= kChannels) return;
    Library& l = lib();
    std::lock_guard lock(l.mutex);
    l.events[channel] = function;
    l.eventAreas[channel] = receiveArea;
}

bool ANT_ResetSystem() { return send(kResetSystem, {0x00}); }
bool ANT_AssignChannel(uint8_t channel, uint8_t type, uint8_t network) {
    return send(kAssignChannel, {channel, type, network});
}
bool ANT_SetNetworkKey(uint8_t network, const uint8_t* key8) {
    std::vector<uint8_t> payload{network};
    payload.insert(payload.end(), key8, key8 + 8);
    return send(kNetworkKey, payload);
}
bool ANT_SetChannelId(uint8_t channel, uint16_t deviceNumber, uint8_t deviceType, uint8_t transmissionType) {
    return send(kChannelId,
                {channel, uint8_t(deviceNumber & 0xFF), uint8_t(deviceNumber >> 8), deviceType, transmissionType});
}
bool ANT_SetChannelPeriod(uint8_t channel, uint16_t period) {
    return send(kChannelPeriod, {channel, uint8_t(period & 0xFF), uint8_t(period >> 8)});
}
bool ANT_SetChannelRFFreq(uint8_t channel, uint8_t frequency) {
    return send(kChannelRfFrequency, {channel, frequency});
}
bool ANT_OpenChannel(uint8_t channel) { return send(kOpenChannel, {channel}); }
bool ANT_RequestMessage(uint8_t channel, uint8_t messageId) { return send(kRequestMessage, {channel, messageId}); }

}  // namespace ergolink::ant
