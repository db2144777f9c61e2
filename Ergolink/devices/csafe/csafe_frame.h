#pragma once

// CSAFE standard frames: F1, contents, XOR checksum, F2. A content or checksum
// byte F0..F3 travels as F3 followed by the byte minus F0. Every frame the
// library sends goes through buildFrame, so it is always stuffed; every reply
// is un-stuffed, checked and walked by its structure (status, then per
// answered command: code, count, data), never searched byte by byte.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace ergolink::csafe {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kStartFlag = 0xF1;
inline constexpr uint8_t kStopFlag = 0xF2;
inline constexpr uint8_t kStuffFlag = 0xF3;
// The longest frame the library accepts from a machine, un-stuffed.
inline constexpr size_t kMaxFrame = 96;

// XOR of the content bytes.
uint8_t checksum(std::span<const uint8_t> contents);
// A whole frame for the contents: F1, stuffed contents, stuffed checksum, F2.
Bytes buildFrame(std::span<const uint8_t> contents);
Bytes buildFrame(std::initializer_list<uint8_t> contents);
// A frame of one short command (0x80..0xFF).
Bytes shortCommand(uint8_t command);
// A frame of one long command: code, count, data.
Bytes longCommand(uint8_t command, std::initializer_list<uint8_t> data);

// Removes the stuffing of a received frame in place, from byte 1 up to the
// first F2, never reading past `length`. Returns the new length (up to and
// including that F2), or 0 when the frame has no F2 or a stuffing pair is cut
// off or carries a value above 3.
size_t CSAFEUnstuff(uint8_t* frame, size_t length);

// What takeNextFrame found at the front of the received bytes.
enum class Taken {
    Frame,    // a whole, valid frame (un-stuffed) was taken
    Damaged,  // a whole frame was taken and refused (stuffing, length or checksum)
    Nothing,  // no whole frame: only an unfinished one (or nothing) is left
};

// Takes the first whole frame (F1 .. F2) out of received bytes, un-stuffs and
// checks it. Consumed bytes (garbage before it and the frame itself) are
// removed from `buffer`; an unfinished frame stays for the next read, unless
// it outgrew any frame a machine sends.
Taken takeNextFrame(Bytes& buffer, Bytes& frame);
// The first whole, valid frame; damaged frames before it are dropped.
std::optional<Bytes> takeFrame(Bytes& buffer);

// Checks an un-stuffed frame: F1 first, F2 last, and the checksum byte equals
// the XOR of the bytes between.
bool frameValid(std::span<const uint8_t> frame);

// One answered command of a reply.
struct Field {
    uint8_t code = 0;
    std::span<const uint8_t> data;
};

// A reply frame walked by its structure.
struct Reply {
    uint8_t status = 0;  // the status byte (the low nibble is the machine state)
    std::vector<Field> fields;
    int state() const { return status & 0x0F; }
    // The field with this code, or null.
    const Field* find(uint8_t code) const;
};

// Walks a valid, un-stuffed frame; nullopt when a field's count runs past the
// checksum.
std::optional<Reply> parseReply(std::span<const uint8_t> frame);

// Collects a machine's reply bytes across reads and hands over the newest
// whole, valid reply. Damaged frames are dropped and the reading goes on past
// them; what is held between reads is at most one unfinished frame, so a
// machine that sends more than it is asked for can neither grow the buffer
// nor make the replies handed over old ones. Needs no port: tests and fuzz
// targets feed it bytes directly.
class ReplyReader {
public:
    // Adds received bytes. The newest reply among the frames now whole, or
    // nullopt; its fields point into the reader and stay valid until the next
    // feed or clear.
    std::optional<Reply> feed(std::span<const uint8_t> bytes);
    void clear();
    // Bytes held for a frame still unfinished.
    size_t held() const { return pending_.size(); }
    // Whole frames refused so far.
    int damagedFrames() const { return damaged_; }

private:
    Bytes pending_;
    Bytes newest_;
    int damaged_ = 0;
};

// Machine states of the status byte.
enum State : int {
    kError = 0,
    kReady = 1,
    kIdle = 2,
    kHaveId = 3,
    kInUse = 5,
    kPaused = 6,
    kFinished = 7,
    kManual = 8,
    kOffline = 9,
};

// Command codes.
enum Command : uint8_t {
    kGetStatus = 0x80,
    kReset = 0x81,
    kGoIdle = 0x82,
    kGoInUse = 0x85,
    kGoFinished = 0x86,
    kGoReady = 0x87,
    kGetUserId = 0x92,
    kGetUploadData = 0xAA,
    kGetUserInfo = 0xAB,
    kSetUploadList = 0x02,
    kSetMakerData = 0x1A,
    kSetWorkoutTime = 0x20,
    kSetProgram = 0x24,
    kSetGrade = 0x28,
    kSetGear = 0x29,
    kSetUserInfo = 0x2B,
    kGetProgram = 0xA4,
    kGetSpeed = 0xA5,
    kGetCadence = 0xA7,
    kGetHeartRate = 0xB0,
    kGetPower = 0xB4,
};

// A 16-bit value of a field (low byte first), or nullopt when it is too short.
std::optional<int> fieldValue16(const Field& field);

}  // namespace ergolink::csafe
