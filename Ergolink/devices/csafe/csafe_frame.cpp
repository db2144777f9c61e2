/*
 * Turns command bytes into CSAFE wire frames and received bytes back into checked replies.
 * Outgoing contents pass through buildFrame, which stuffs them and their checksum between the two
 * flags. Incoming bytes gather in a buffer, from which takeNextFrame cuts one frame at a time,
 * un-stuffs it in place and checks it; ReplyReader::feed then walks the good ones with parseReply.
 * A Reply holds spans into the frame's bytes, not copies, so those bytes must outlive it.
 */
#include "Ergolink/devices/csafe/csafe_frame.h"

#include <algorithm>

namespace ergolink::csafe {

namespace {

bool needsStuffing(uint8_t byte) { return byte >= 0xF0 && byte <= 0xF3; }

void appendStuffed(Bytes& out, uint8_t byte) {
    if (needsStuffing(byte)) {
        out.push_back(kStuffFlag);
        // F2 goes out as F3 02, so a bare F2 on the wire can only be the stop flag.
        out.push_back(static_cast<uint8_t>(byte - 0xF0));
    } else {
        out.push_back(byte);
    }
}

}  // namespace

uint8_t checksum(std::span<const uint8_t> contents) {
    uint8_t sum = 0;
    for (uint8_t byte : contents) sum ^= byte;
    return sum;
}

Bytes buildFrame(std::span<const uint8_t> contents) {
    Bytes frame;
    // Worst case: every content byte and the checksum double, plus two flags, which gives 2n + 4.
    frame.reserve(contents.size() * 2 + 4);
    frame.push_back(kStartFlag);
    for (uint8_t byte : contents) appendStuffed(frame, byte);
    // The checksum covers the contents before stuffing and may need stuffing itself: contents F1
    // alone have the checksum F1, sent as F3 01.
    appendStuffed(frame, checksum(contents));
    frame.push_back(kStopFlag);
    return frame;
}

Bytes buildFrame(std::initializer_list<uint8_t> contents) {
    return buildFrame(std::span<const uint8_t>(contents.begin(), contents.size()));
}

Bytes shortCommand(uint8_t command) { return buildFrame({command}); }

Bytes longCommand(uint8_t command, std::initializer_list<uint8_t> data) {
    Bytes contents;
    contents.push_back(command);
    contents.push_back(static_cast<uint8_t>(data.size()));
    contents.insert(contents.end(), data.begin(), data.end());
    return buildFrame(contents);
}

size_t CSAFEUnstuff(uint8_t* frame, size_t length) {
    // Writing never overtakes reading, because a pair shrinks to one byte. F1 F3 02 F2 becomes F1
    // F2 F2 and returns 3.
    size_t out = 1;
    for (size_t in = 1; in < length; ++in) {
        const uint8_t byte = frame[in];
        if (byte == kStopFlag) {
            frame[out++] = byte;
            return out;
        }
        if (byte == kStuffFlag) {
            if (in + 1 >= length || frame[in + 1] > 3) return 0;
            frame[out++] = static_cast<uint8_t>(0xF0 + frame[++in]);
        } else {
            frame[out++] = byte;
        }
    }
    return 0;
}

Taken takeNextFrame(Bytes& buffer, Bytes& frame) {
    auto start = std::find(buffer.begin(), buffer.end(), kStartFlag);
    if (start == buffer.end()) {
        buffer.clear();
        return Taken::Nothing;
    }
    auto stop = std::find(start + 1, buffer.end(), kStopFlag);
    if (stop == buffer.end()) {
        // Unfinished: keep it, unless it already outgrew any frame a machine sends.
        buffer.erase(buffer.begin(), start);
        // The limit is 192 bytes, the size of a 96-byte frame with every byte doubled.
        if (buffer.size() > kMaxFrame * 2) buffer.clear();
        return Taken::Nothing;
    }
    // Copy before erasing: the erase invalidates both iterators.
    frame.assign(start, stop + 1);
    buffer.erase(buffer.begin(), stop + 1);
    const size_t length = CSAFEUnstuff(frame.data(), frame.size());
    if (length == 0 || length > kMaxFrame) return Taken::Damaged;
    frame.resize(length);
    return frameValid(frame) ? Taken::Frame : Taken::Damaged;
}

std::optional<Bytes> takeFrame(Bytes& buffer) {
    Bytes frame;
    for (;;) {
        switch (takeNextFrame(buffer, frame)) {
            case Taken::Frame: return frame;
            // Each damaged frame has already left the buffer, so the loop must come to an end.
            case Taken::Damaged: continue;
            case Taken::Nothing: return std::nullopt;
        }
    }
}

std::optional<Reply> ReplyReader::feed(std::span<const uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    bool found = false;
    Bytes frame;
    for (;;) {
        const Taken taken = takeNextFrame(pending_, frame);
        if (taken == Taken::Nothing) break;
        if (taken == Taken::Frame && parseReply(frame)) {
            // An older reply from the same read is replaced here, so only the last one survives.
            newest_.swap(frame);
            found = true;
        } else {
            ++damaged_;
        }
    }
    if (!found) return std::nullopt;
    // Parsed again from newest_, because the fields must point into storage that outlives this
    // call.
    return parseReply(newest_);
}

void ReplyReader::clear() {
    pending_.clear();
    newest_.clear();
}

bool frameValid(std::span<const uint8_t> frame) {
    if (frame.size() < 3 || frame.front() != kStartFlag || frame.back() != kStopFlag) return false;
    // The 3 left out are F1, the checksum and F2. Empty contents pass only with a checksum of 00.
    return checksum(frame.subspan(1, frame.size() - 3)) == frame[frame.size() - 2];
}

const Field* Reply::find(uint8_t code) const {
    for (const Field& field : fields) {
        if (field.code == code) return &field;
    }
    return nullptr;
}

std::optional<Reply> parseReply(std::span<const uint8_t> frame) {
    // F1, status, fields..., checksum, F2.
    if (frame.size() < 4) return std::nullopt;
    Reply reply;
    reply.status = frame[1];
    const size_t end = frame.size() - 2;  // index of the checksum
    size_t i = 2;
    while (i < end) {
        if (i + 1 >= end) return std::nullopt;
        const uint8_t code = frame[i];
        const size_t count = frame[i + 1];
        // With 9 bytes, end is 7; a field at 2 with count 3 reaches exactly 7 and fits, while
        // count 4 is refused.
        if (i + 2 + count > end) return std::nullopt;
        reply.fields.push_back(Field{code, frame.subspan(i + 2, count)});
        i += 2 + count;
    }
    return reply;
}

std::optional<int> fieldValue16(const Field& field) {
    if (field.data.size() < 2) return std::nullopt;
    // 2C 01 gives 0x012C, which is 300.
    return field.data[0] | (field.data[1] << 8);
}

}  // namespace ergolink::csafe
