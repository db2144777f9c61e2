/*
 * Cuts the byte stream of the port into 11-byte packets and turns pulse periods into rates and
 * speed into power. PacketReader::read collects into bytes_ with held_ as the count; between calls
 * held_ is above 0 only when a refused packet contained the sync byte of the next one. The
 * conversions keep no state, while SpeedHistory holds the last three speeds.
 */
#include "Ergolink/devices/peak/pulse_packet.h"

#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"

#include <cstring>

namespace ergolink::pulse {

namespace {

constexpr uint32_t kRestWaitMs = 20;
constexpr int kRestWaits = 70;
// Bytes passed over while looking for a sync byte in one read; a line that
// keeps sending garbage cannot hold the pass.
constexpr int kMaxSkipped = 64;
constexpr int kMaxWatts = 9999;

}  // namespace

ReadResult PacketReader::refuse(std::string why) {
    refusal_ = std::move(why);
    return ReadResult::Refused;
}

void PacketReader::keepFromSync(int from) {
    int start = from;
    while (start < held_ && bytes_[start] != kSync) ++start;
    held_ -= start;
    // The ranges can overlap, hence memmove. With a sync byte at index 4 of 11, 7 bytes stay and
    // the next read asks for 4 more.
    std::memmove(bytes_, bytes_ + start, static_cast<size_t>(held_));
}

ReadResult PacketReader::read(Packet& packet) {
    if (held_ == 0) {
        int skipped = 0;
        uint8_t byte = 0;
        for (;;) {
            if (ReadPort(&byte, 1) != 1) {
                if (skipped == 0) return ReadResult::Nothing;
                return refuse(std::to_string(skipped) + " bytes without a packet start");
            }
            if (byte == kSync) break;
            if (++skipped >= kMaxSkipped) return refuse(std::to_string(skipped) + " bytes without a packet start");
        }
        bytes_[0] = kSync;
        held_ = 1;
    }
    held_ += ReadPort(bytes_ + held_, kPacketSize - held_);
    // At most 70 x 20 = 1400 ms of sleep in one call.
    for (int wait = 0; held_ < kPacketSize && wait < kRestWaits && g_ComStuff.bRunning; ++wait) {
        libraryClock().sleepMs(kRestWaitMs);
        held_ += ReadPort(bytes_ + held_, kPacketSize - held_);
    }
    if (held_ < kPacketSize) {
        const std::string got = describeBytes(bytes_, held_);
        held_ = 0;
        return refuse("a packet cut off after " + got);
    }
    for (int i = 1; i < kPacketSize; ++i) {
        if (bytes_[i] & 0x80) {
            // Described before keepFromSync shifts the bytes.
            const std::string got = describeBytes(bytes_, kPacketSize);
            keepFromSync(i);
            return refuse("data byte " + std::to_string(i) + " has bit 7 set in " + got);
        }
    }
    std::memcpy(packet.bytes, bytes_, sizeof packet.bytes);
    held_ = 0;
    return ReadResult::Packet;
}

float SpeedHistory::add(float speed) {
    // Speeds of 10, 12, 14 and 16 give 10, 12, 14 and then 42 x 0.333 = 13.99.
    if (count_ < 3) {
        speeds_[count_++] = speed;
        return speed;
    }
    speeds_[0] = speeds_[1];
    speeds_[1] = speeds_[2];
    speeds_[2] = speed;
    return (speeds_[0] + speeds_[1] + speeds_[2]) * 0.333f;
}

int heartRateFromPeriod(int periodMs) {
    // 800 ms gives 75; 253 ms gives 237 and 2001 ms gives 29, both outside the range and so 0.
    const int rate = periodMs > 0 ? 60000 / periodMs : 0;
    return rate > 236 || rate < 30 ? 0 : rate;
}

int cadenceFromPeriod(int periodMs) {
    const int rate = periodMs > 0 ? 60000 / periodMs : 0;
    return rate > 200 || rate < 10 ? 0 : rate;
}

int kineticsCurveWatts(float speedMph) {
    const float v = speedMph;
    // 20 mph gives 104.9 + 157.4, cut to 262 watts.
    return clampedTrunc(v * 5.24482f + v * 0.01968f * v * v, 0, kMaxWatts);
}

}  // namespace ergolink::pulse
