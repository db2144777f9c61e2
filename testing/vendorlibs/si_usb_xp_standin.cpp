// Stand-in for the USB bridge library of the Sculmare console (libSiUSBXp.so): its 22
// names, and the console behind the bridge, which speaks its fixed-length messages
// (8-byte commands, 3-byte queries, 8-byte replies whose last byte is the sum of bytes
// 3..6) written from the console's side.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

// Simulates a console at the far end of a USB bridge, with one shared state that holds both what a
// test sets and what the client sent. SI_Write passes a buffer to answer(), which counts it and,
// if it is well formed, prepares a single reply; SI_Read hands that reply over and clears it.
// Writing and reading need an open handle, and a second valid message before the read replaces the
// first reply. The exported functions that use the state lock its mutex, while the helpers rely on
// their caller to hold it.
#define SI extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kFailed = 0xFF;

// SculmareSim_Reset repeats these starting values, so a new field has to be set in both places.
struct Console {
    std::mutex mutex;
    uint32_t devices = 1;
    bool open = false;
    bool unplugged = false;
    uint32_t baud = 0, readTimeout = 0, writeTimeout = 0;
    // What the console reports.
    uint8_t status = 0;
    int shown = 0;
    bool displayFollows = true;
    uint8_t heartRate = 0, strokeRate = 0, speedHigh = 0, speedLow = 0;
    int failReplies = 0;
    // What it was sent.
    std::vector<uint8_t> reply;
    // Well-formed messages counted by their code, 8-byte commands apart from 3-byte queries.
    std::map<int, int> commands, queries;
    std::vector<std::vector<uint8_t>> displayCommands;
    int ffs = 0, malformed = 0, flushes = 0;
};

Console& console() {
    static Console c;
    return c;
}

// The sum wraps at 256: 0xF0 + 0x20 + 0 + 0 gives 0x10.
uint8_t sum(const uint8_t* four) { return uint8_t(four[0] + four[1] + four[2] + four[3]); }

std::vector<uint8_t> replyOf(uint8_t code, uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3) {
    std::vector<uint8_t> r{0x00, 0x55, code, r0, r1, r2, r3, 0};
    // Filled in last, since it covers the four data bytes at 3 to 6.
    r[7] = sum(r.data() + 3);
    return r;
}

// One decimal digit of n, counted from the ten-thousands: for 12345, digit 1 is 12345 / 1000 = 12,
// and 12 % 10 = 2.
int bcd(int n, int digit) {
    static constexpr int kPlace[5] = {10000, 1000, 100, 10, 1};
    return n / kPlace[digit] % 10;
}

void answer(Console& c, const uint8_t* bytes, uint32_t size) {
    // A lone 0xFF is counted by itself and not as malformed. It gets no reply, and one already
    // waiting stays.
    if (size == 1 && bytes[0] == 0xFF) {
        ++c.ffs;
        return;
    }
    if (size < 3 || bytes[0] != 0x00 || bytes[1] != 0x55) {
        ++c.malformed;
        return;
    }
    const uint8_t code = bytes[2];
    if (size == 3) {
        // Counted before the code is looked at, so a query with an unknown code counts too and
        // gets a reply of zeros.
        ++c.queries[code];
        if (code == 0x40) {
            const int n = c.shown;
            // Five digits packed two to a byte, after the status: 12345 goes out as 0x12, 0x34,
            // 0x50.
            c.reply = replyOf(code, c.status, uint8_t(bcd(n, 0) << 4 | bcd(n, 1)), uint8_t(bcd(n, 2) << 4 | bcd(n, 3)),
                              uint8_t(bcd(n, 4) << 4));
        } else if (code == 0x50) {
            c.reply = replyOf(code, c.heartRate, 0, 0, 0);
        } else if (code == 0x60) {
            c.reply = replyOf(code, 0, 0, c.strokeRate, 0);
        } else if (code == 0x70) {
            c.reply = replyOf(code, c.speedHigh, c.speedLow, 0, 0);
        } else {
            c.reply = replyOf(code, 0, 0, 0, 0);
        }
        return;
    }
    // The size is tested first, so bytes[7] is read only when the message has eight bytes.
    if (size != 8 || sum(bytes + 3) != bytes[7]) {
        ++c.malformed;
        return;
    }
    ++c.commands[code];
    if (code == 3) {
        // Copies the four data bytes 3 to 6; the end pointer leaves out the sum.
        c.displayCommands.emplace_back(bytes + 3, bytes + 7);
        // With following off, the command is still recorded and answered, but a later 0x40 query
        // reports the old number.
        if (c.displayFollows) {
            // Reverses the packing of the 0x40 reply: 0x12, 0x34, 0x50 is read as 1, 2, 3, 4, 5
            // and becomes 12345. The low half of bytes[5] and all of bytes[6] play no part.
            const int digits[5] = {bytes[3] >> 4, bytes[3] & 15, bytes[4] >> 4, bytes[4] & 15, bytes[5] >> 4};
            int n = 0;
            for (int d : digits) n = n * 10 + d;
            c.shown = n;
        }
    }
    // A command's reply echoes its code and data, so its last byte equals the sum that was sent.
    c.reply = replyOf(code, bytes[3], bytes[4], bytes[5], bytes[6]);
}

}  // namespace

// Steering the stand-in.
SI void SculmareSim_Reset() {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    c.devices = 1;
    // A reset also closes the console: a handle from before it is refused by SI_Write and SI_Read
    // until SI_Open is called again.
    c.open = c.unplugged = false;
    c.baud = c.readTimeout = c.writeTimeout = 0;
    c.status = 0;
    c.shown = 0;
    c.displayFollows = true;
    c.heartRate = c.strokeRate = c.speedHigh = c.speedLow = 0;
    c.failReplies = 0;
    c.reply.clear();
    c.commands.clear();
    c.queries.clear();
    c.displayCommands.clear();
    c.ffs = c.malformed = c.flushes = 0;
}
SI void SculmareSim_SetDevices(uint32_t n) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    c.devices = n;
}
// The status byte: 0x40 a stroke under way, 0x08 the right side, low nibble the state.
SI void SculmareSim_SetStatus(uint8_t status) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    c.status = status;
}
// The number on the display, and whether command 3 changes it.
SI void SculmareSim_SetShown(int n, bool follows) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    c.shown = n;
    c.displayFollows = follows;
}
SI void SculmareSim_SetData(uint8_t heartRate, uint8_t strokeRate, uint8_t speedHigh, uint8_t speedLow) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    c.heartRate = heartRate;
    c.strokeRate = strokeRate;
    c.speedHigh = speedHigh;
    c.speedLow = speedLow;
}
// The next `count` reads fail (-1: every one).
SI void SculmareSim_FailReplies(int count) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    c.failReplies = count;
}
SI int SculmareSim_Commands(int code) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    // Looking up a code that was never sent adds it with a count of 0, which is then returned.
    return c.commands[code];
}
SI int SculmareSim_Queries(int code) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    return c.queries[code];
}
// The data of display command i (four bytes), false past the last.
SI bool SculmareSim_DisplayCommand(int i, uint8_t* data) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    // The negative check has to come before the index is turned into a size_t.
    if (i < 0 || i >= int(c.displayCommands.size())) return false;
    std::memcpy(data, c.displayCommands[size_t(i)].data(), 4);
    return true;
}
SI int SculmareSim_DisplayCommands() {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    return int(c.displayCommands.size());
}
SI int SculmareSim_Malformed() {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    return c.malformed;
}
SI bool SculmareSim_Open() {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    return c.open;
}
SI uint32_t SculmareSim_Baud() {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    return c.baud;
}

// The library's own names.
using Handle = void*;

SI int SI_GetNumDevices(uint32_t* count) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    *count = c.devices;
    return 0;
}
SI int SI_Open(uint32_t device, Handle* handle) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    // Devices count from 0, so with one device only number 0 opens. A second open fails until the
    // first is closed.
    if (device >= c.devices || c.open) return kFailed;
    c.open = true;
    *handle = &c;
    return 0;
}
SI int SI_Close(Handle handle) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    // The only handle accepted is the address of the shared state, as given out by SI_Open.
    if (handle != &c || !c.open) return kFailed;
    c.open = false;
    return 0;
}
SI int SI_Write(Handle handle, const uint8_t* buffer, uint32_t size, uint32_t* written) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    if (handle != &c || !c.open) return kFailed;
    // A malformed message is still reported as written in full; it shows only in the count of
    // malformed ones.
    answer(c, buffer, size);
    *written = size;
    return 0;
}
SI int SI_Read(Handle handle, uint8_t* buffer, uint32_t size, uint32_t* read) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    *read = 0;
    if (handle != &c || !c.open) return kFailed;
    // A positive count drops by one per failed read, while -1 stays and fails each read.
    if (c.failReplies != 0) {
        if (c.failReplies > 0) --c.failReplies;
        // The reply is lost with the failed read, so a retry has to send its message again.
        c.reply.clear();
        return kFailed;
    }
    // With no reply waiting, n is 0 and the read succeeds with no bytes.
    const uint32_t n = uint32_t(std::min<size_t>(size, c.reply.size()));
    std::memcpy(buffer, c.reply.data(), n);
    *read = n;
    // Whatever did not fit is dropped: reading 5 bytes of an 8-byte reply loses the last 3.
    c.reply.clear();
    return 0;
}
SI int SI_SetBaudRate(Handle handle, uint32_t baud) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    if (handle != &c) return kFailed;
    c.baud = baud;
    return 0;
}
SI int SI_SetTimeouts(uint32_t readMs, uint32_t writeMs) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    // The timeouts are only stored for SI_GetTimeouts; SI_Read returns at once whatever they are.
    c.readTimeout = readMs;
    c.writeTimeout = writeMs;
    return 0;
}
SI int SI_FlushBuffers(Handle handle, uint8_t, uint8_t) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    if (handle != &c) return kFailed;
    // A flush between write and read discards the reply, and that read then returns 0 bytes.
    c.reply.clear();
    ++c.flushes;
    return 0;
}
SI int SI_GetProductString(uint32_t, char* text, uint32_t) {
    if (text) std::strcpy(text, "Sculmare");
    return 0;
}
SI int SI_DeviceIOControl(Handle, uint32_t, uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*) { return 0; }
SI int SI_GetTimeouts(uint32_t* readMs, uint32_t* writeMs) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    *readMs = c.readTimeout;
    *writeMs = c.writeTimeout;
    return 0;
}
SI int SI_CheckRXQueue(Handle, uint32_t* bytes, uint32_t* status) {
    *bytes = 0;
    *status = 0;
    return 0;
}
SI int SI_SetBaudDivisor(Handle, uint16_t) { return 0; }
SI int SI_SetLineControl(Handle, uint16_t) { return 0; }
SI int SI_SetFlowControl(Handle, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, bool) { return 0; }
SI int SI_GetModemStatus(Handle, uint8_t* status) {
    *status = 0;
    return 0;
}
SI int SI_SetBreak(Handle, uint16_t) { return 0; }
SI int SI_ReadLatch(Handle, uint8_t* latch) {
    *latch = 0;
    return 0;
}
SI int SI_WriteLatch(Handle, uint8_t, uint8_t) { return 0; }
SI int SI_GetPartNumber(uint32_t, uint8_t* part) {
    *part = 0;
    return 0;
}
SI int SI_GetDLLVersion(uint32_t* high, uint32_t* low) {
    *high = 1;
    *low = 0;
    return 0;
}
SI int SI_GetDriverVersion(uint32_t* high, uint32_t* low) {
    *high = 1;
    *low = 0;
    return 0;
}
