#pragma once

// An ANT USB stick on a pseudo-terminal: it answers the set-up messages as a stick
// does, reports the paired sensor's channel ID on request and sends broadcast data
// for the sensors a test moves.

#include "Ergolink/devices/ant/ant_messages.h"
#include "testing/pty_machine.h"

#include <array>
#include <mutex>
#include <vector>

namespace ergolink::testing {

class AntStickSim {
public:
    explicit AntStickSim(const mv2::Clock* clock = nullptr) : port(clock) {
        port.setHandler([this](const mv2::testing::Bytes& chunk) { onBytes(chunk); });
    }
    ~AntStickSim() { port.stop(); }

    struct ChannelState {
        bool assigned = false, open = false;
        uint16_t deviceNumber = 0;  // as the host set it (0 = any)
        uint8_t deviceType = 0, transmissionType = 0;
        uint16_t period = 0;
        uint8_t frequency = 0;
    };

    // The device number of the sensor the stick hears on a channel.
    void setSensor(int channel, uint16_t deviceNumber) {
        std::lock_guard lock(mutex_);
        sensors_[size_t(channel)] = deviceNumber;
    }
    // Broadcast data from the channel's sensor, when the channel is open and paired
    // with it (or with any sensor). Returns whether the stick passed it on.
    bool broadcast(int channel, const std::array<uint8_t, 8>& data) {
        std::lock_guard sending(sendMutex_);
        {
            std::lock_guard lock(mutex_);
            const ChannelState& c = channels_[size_t(channel)];
            if (!c.open || (c.deviceNumber != 0 && c.deviceNumber != sensors_[size_t(channel)])) return false;
        }
        std::vector<uint8_t> payload{uint8_t(channel)};
        payload.insert(payload.end(), data.begin(), data.end());
        port.send(ant::EncodeMessage(ant::kBroadcastData, payload));
        return true;
    }
    void radioEvent(int channel, uint8_t code) {
        std::lock_guard sending(sendMutex_);
        port.send(ant::EncodeMessage(ant::kChannelResponse, {uint8_t(channel), ant::kRadioEvent, code}));
    }
    ChannelState channel(int c) const {
        std::lock_guard lock(mutex_);
        return channels_[size_t(c)];
    }
    std::vector<ant::Message> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    int resets() const {
        std::lock_guard lock(mutex_);
        return resets_;
    }

    mv2::testing::PtyMachine port;

private:
    void respond(uint8_t channel, uint8_t answered) {
        port.send(ant::EncodeMessage(ant::kChannelResponse, {channel, answered, 0x00}));
    }

    void onBytes(const mv2::testing::Bytes& chunk) {
        // A stick answers a command before it passes on anything the command made
        // possible: no broadcast of a channel overtakes the answer that opened it.
        std::lock_guard sending(sendMutex_);
        std::vector<std::vector<uint8_t>> replies;
        {
            std::lock_guard lock(mutex_);
            reader_.append(chunk.data(), chunk.size());
            while (auto m = reader_.next()) {
                messages_.push_back(*m);
                handle(*m, replies);
            }
        }
        for (const auto& r : replies) port.send(r);
    }

    void handle(const ant::Message& m, std::vector<std::vector<uint8_t>>& replies) {
        using namespace ant;
        const auto& p = m.payload;
        if (p.empty()) return;
        const uint8_t ch = p[0];
        auto ok = [&] { replies.push_back(EncodeMessage(kChannelResponse, {ch, m.id, 0x00})); };
        ChannelState* c = ch < channels_.size() ? &channels_[ch] : nullptr;
        switch (m.id) {
            case kResetSystem:
                ++resets_;
                for (auto& s : channels_) s = ChannelState{};
                replies.push_back(EncodeMessage(kStartup, {0x20}));
                break;
            case kAssignChannel:
                if (c) c->assigned = true;
                ok();
                break;
            case kNetworkKey: ok(); break;
            case kChannelId:
                if (c && p.size() >= 5) {
                    c->deviceNumber = uint16_t(p[1] | p[2] << 8);
                    c->deviceType = p[3];
                    c->transmissionType = p[4];
                }
                ok();
                break;
            case kChannelPeriod:
                if (c && p.size() >= 3) c->period = uint16_t(p[1] | p[2] << 8);
                ok();
                break;
            case kChannelRfFrequency:
                if (c && p.size() >= 2) c->frequency = p[1];
                ok();
                break;
            case kOpenChannel:
                if (c) c->open = true;
                ok();
                break;
            case kRequestMessage:
                if (c && p.size() >= 2 && p[1] == kChannelId) {
                    const uint16_t n = sensors_[ch];
                    replies.push_back(EncodeMessage(
                        kChannelId, {ch, uint8_t(n & 0xFF), uint8_t(n >> 8), c->deviceType, c->transmissionType}));
                }
                break;
            default: break;
        }
    }

    std::mutex sendMutex_;  // taken before mutex_: orders what the stick sends
    mutable std::mutex mutex_;
    ant::MessageReader reader_;
    std::array<ChannelState, 8> channels_{};
    std::array<uint16_t, 8> sensors_{};
    std::vector<ant::Message> messages_;
    int resets_ = 0;
};

}  // namespace ergolink::testing
