/*
 * Builds and parses framed messages. EncodeMessage puts the header and checksum around a payload;
 * MessageReader gathers bytes through append, and next hands out one message a call, so callers
 * repeat it until it returns nothing.
 */
#include "Ergolink/devices/ant/ant_messages.h"

#include <algorithm>

namespace ergolink::ant {

std::vector<uint8_t> EncodeMessage(uint8_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    // Four bytes surround the payload: SYNC, length, ID and checksum.
    out.reserve(payload.size() + 4);
    out.push_back(kSync);
    out.push_back(uint8_t(payload.size()));
    out.push_back(id);
    out.insert(out.end(), payload.begin(), payload.end());
    uint8_t sum = 0;
    for (uint8_t b : out) sum ^= b;
    out.push_back(sum);
    return out;
}

void MessageReader::append(const uint8_t* bytes, size_t n) { stream_.insert(stream_.end(), bytes, bytes + n); }

std::optional<Message> MessageReader::next() {
    for (;;) {
        auto sync = std::find(stream_.begin(), stream_.end(), kSync);
        dropped_ += size_t(sync - stream_.begin());
        stream_.erase(stream_.begin(), sync);
        if (stream_.size() < 2) return std::nullopt;
        const size_t length = stream_[1];
        if (length > kMaxPayload) {
            // Not a message start after all: look for the next SYNC.
            stream_.erase(stream_.begin());
            ++dropped_;
            continue;
        }
        const size_t total = length + 4;
        // Nothing is taken yet; the next call starts again at this SYNC.
        if (stream_.size() < total) return std::nullopt;
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < total; ++i) sum ^= stream_[i];
        if (sum != stream_[total - 1]) {
            // Only the SYNC goes, as the true start may lie among the bytes after it.
            stream_.erase(stream_.begin());
            ++dropped_;
            continue;
        }
        Message m;
        m.id = stream_[2];
        // With 2 payload bytes total is 6, and this copies bytes 3 and 4.
        m.payload.assign(stream_.begin() + 3, stream_.begin() + long(total) - 1);
        stream_.erase(stream_.begin(), stream_.begin() + long(total));
        return m;
    }
}

}  // namespace ergolink::ant
