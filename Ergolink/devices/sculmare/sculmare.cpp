/*
 * Drives a rowing console through a USB library loaded at run time. Opening loads the library,
 * opens device 0, sets up the line and runs a short opening exchange; starting just sets the flags
 * the loop needs. The loop then asks for the status on each pass, follows it with heart rate,
 * stroke rate and, while paddling, speed, and stores the results. Commands and queries share one
 * write, wait and read routine, and one Console object holds the library and device handle. The
 * loop closes the console itself when it ends.
 */
#include "Ergolink/devices/sculmare/sculmare.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_data_timeout.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/sculmare/si_usb_xp_api.h"
#include "platform/dynlib/dynlib.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace ergolink {

namespace {

constexpr const char* kUnit = "Sculmare";
constexpr uint32_t kBaud = 9600;
constexpr uint32_t kTimeoutMs = 1000;
constexpr uint32_t kReplyWaitMs = 20;
constexpr uint32_t kAfterZeroChecksumMs = 3;
constexpr uint32_t kRetryMs = 100;
// Counts passes rather than time: 19 retry waits of 100 ms lie before the twentieth failure, so
// the zeros come after 1.9 s at the soonest.
constexpr int kFailuresBeforeZeros = 20;
constexpr uint32_t kStrokeActiveMs = 1500;
// What the console is kept showing. It is the module's own: the rider's activity
// level (nActivityLevel) is a value of the heart-rate analysis and stays as the host set it.
constexpr int kDisplayNumber = 99999;
// The side of a stroke travels in the gear argument of StoreStats, in the pass that sees the
// stroke begin.
constexpr int kLeftStroke = 999;
constexpr int kRightStroke = 998;

constexpr uint8_t kStatusQuery = 0x40, kHeartRateQuery = 0x50, kStrokeRateQuery = 0x60, kSpeedQuery = 0x70;
constexpr uint8_t kOpenQuery = 0x11;
constexpr uint8_t kDisplayCommand = 3;

// The function pointers belong to the loaded library, so they are set and cleared together with
// it. A non-null device implies that bind has filled them, which is why the helpers test just the
// device.
struct Console {
    mv2::DynLib lib;
    siusbxp::GetNumDevicesFn getNumDevices = nullptr;
    siusbxp::OpenFn open = nullptr;
    siusbxp::CloseFn close = nullptr;
    siusbxp::ReadFn read = nullptr;
    siusbxp::WriteFn write = nullptr;
    siusbxp::SetBaudRateFn setBaudRate = nullptr;
    siusbxp::SetTimeoutsFn setTimeouts = nullptr;
    siusbxp::FlushBuffersFn flushBuffers = nullptr;
    siusbxp::DeviceHandle device = nullptr;
};

Console& console() {
    static Console c;
    return c;
}

void logLine(const std::string& text, bool error) { DebugLog(text.c_str(), kUnit, __LINE__, error, 0); }

// Low 8 bits of the sum of exactly four data bytes: 99 99 90 FF (hex) adds up to 2C1, giving C1.
uint8_t checksum(const uint8_t* four) { return uint8_t(four[0] + four[1] + four[2] + four[3]); }

bool bind(Console& c) {
    if (!c.lib.open(siusbxp::kLibrary, siusbxp::kFunctions)) {
        logLine("Sculmare USB library: " + c.lib.error(), true);
        return false;
    }
    c.getNumDevices = c.lib.function<siusbxp::GetNumDevicesFn>("SI_GetNumDevices");
    c.open = c.lib.function<siusbxp::OpenFn>("SI_Open");
    c.close = c.lib.function<siusbxp::CloseFn>("SI_Close");
    c.read = c.lib.function<siusbxp::ReadFn>("SI_Read");
    c.write = c.lib.function<siusbxp::WriteFn>("SI_Write");
    c.setBaudRate = c.lib.function<siusbxp::SetBaudRateFn>("SI_SetBaudRate");
    c.setTimeouts = c.lib.function<siusbxp::SetTimeoutsFn>("SI_SetTimeouts");
    c.flushBuffers = c.lib.function<siusbxp::FlushBuffersFn>("SI_FlushBuffers");
    return true;
}

void flush() {
    Console& c = console();
    if (c.device) c.flushBuffers(c.device, 1, 1);
}

bool writeAll(const uint8_t* bytes, uint32_t count) {
    Console& c = console();
    uint32_t written = 0;
    // The device test must stand first, since the write pointer is null until bind has run. A
    // write that stops short counts as a failure.
    return c.device && c.write(c.device, bytes, count, &written) == 0 && written == count;
}

// Writes a message, waits for the console and reads its 8-byte reply.
int exchange(const uint8_t* message, uint32_t count, SculmareData& reply) {
    Console& c = console();
    // The results tell two failures apart: -1 when the line fails, -2 when bytes were read but are
    // not a valid reply. The caller's reply is changed only on 0.
    if (!writeAll(message, count)) return -1;
    libraryClock().sleepMs(kReplyWaitMs);
    uint8_t bytes[8] = {};
    uint32_t read = 0;
    if (c.read(c.device, bytes, sizeof bytes, &read) != 0) return -1;
    const std::optional<SculmareData> data = sculmareReplyData(bytes, read);
    if (!data) return -2;
    reply = *data;
    return 0;
}

// Gives every failed step of SculmareOpen the same ending: log the reason, note it for the host,
// release what was opened so far and return -1.
int failOpen(const std::string& why) {
    logLine(why, true);
    noteConnectFailure(("Sculmare: " + why).c_str());
    SculmareClose();
    return -1;
}

// The debugger's output of the system this came from: standard error here.
void debugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// The lock covers just the copy, so no slow console exchange runs while it is held.
int currentGear() {
    std::lock_guard<std::mutex> guard(g_csStats);
    return g_ComStuff.nGear;
}

// Values last from pass to pass, so a query that fails leaves the previous reading in use. The
// displayed number starts at -1, which no display setting equals, so the first pass sends the
// display command.
struct LoopState {
    bool firstPass = true;
    uint32_t lastStrokeMs = 0;
    bool stroking = false;
    int failures = 0;
    int heartRate = 0, strokeRate = 0, power = 0;
    float speed = 0;
    int displayed = -1;
};

}  // namespace

std::array<uint8_t, 8> sculmareCommandBytes(uint8_t code, const SculmareData& d) {
    // The checksum covers the four data bytes but not the code. Showing 99999 is sent as 00 55 03
    // 99 99 90 FF C1 (hex).
    return {0x00, 0x55, code, d[0], d[1], d[2], d[3], checksum(d.data())};
}

std::optional<SculmareData> sculmareReplyData(const uint8_t* reply, uint32_t count) {
    // The count is tested before the bytes are touched; the checksum in byte 7 covers bytes 3 to
    // 6, the data.
    if (!reply || count != 8 || checksum(reply + 3) != reply[7]) return std::nullopt;
    return SculmareData{reply[3], reply[4], reply[5], reply[6]};
}

SculmareData sculmareDisplayData(int n) {
    n = std::clamp(n, 0, 99999);
    // Packs five decimal digits two to a byte, the last one in a high half: 12345 becomes 12 34 50
    // FF (hex). The clamp keeps the leading digit within 0 to 9.
    const int d[5] = {n / 10000, n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10};
    return {uint8_t((d[0] << 4) + d[1]), uint8_t((d[2] << 4) + d[3]), uint8_t(d[4] << 4), 0xFF};
}

int sculmareDisplayedNumber(const SculmareData& s) {
    // The digits sit one byte later than in the display command, because byte 0 of the status
    // carries the stroke flags. A half byte above 9 is no digit and yields -1, which makes the
    // loop send the display command again.
    const int digits[5] = {s[1] >> 4, s[1] & 0x0F, s[2] >> 4, s[2] & 0x0F, s[3] >> 4};
    int n = 0;
    for (int d : digits) {
        if (d > 9) return -1;
        n = n * 10 + d;
    }
    return n;
}

// High byte first, with 10 added before scaling: bytes 1 and 44 give 300 + 10 = 310, so 3.10 m/s.
float sculmareBoatSpeed(const SculmareData& r) { return float(r[0] * 256 + r[1] + 10) * 0.01f; }

// Power grows with the cube of the speed in m/s: 3.10 gives 2.8 * 29.791 = 83.4, stored as 83.
int sculmarePower(float v) {
    const double cube = double(v) * double(v) * double(v);
    return clampedTrunc(double(2.8f) * cube, 0, 100000);
}

int SculmareSendCommand(uint8_t code, const SculmareData& data) {
    const std::array<uint8_t, 8> message = sculmareCommandBytes(code, data);
    SculmareData reply;
    // The reply's data is dropped, but it still has to be read, or the next exchange would find it
    // waiting. Its validity decides the result.
    return exchange(message.data(), uint32_t(message.size()), reply);
}

int SculmareQuery(uint8_t code, SculmareData& reply) {
    // A query is just the three leading bytes, without data or checksum.
    const uint8_t message[3] = {0x00, 0x55, code};
    const int result = exchange(message, sizeof message, reply);
    // The sum wraps at 256, so data such as 40 C0 00 00 (hex) also comes to 0 and needs this
    // answer.
    if (result == 0 && checksum(reply.data()) == 0) {
        // A reply whose checksum is 0 is answered with one 0xFF.
        const uint8_t ff = 0xFF;
        writeAll(&ff, 1);
        libraryClock().sleepMs(kAfterZeroChecksumMs);
    }
    return result;
}

int SculmareOpen() {
    ComStuff& rec = g_ComStuff;
    Console& c = console();
    rec.hPort = kInvalidHandle;
    rec.nPollMs = 20;
    rec.bHasPower = rec.bHasHR = rec.bHasCadence = true;
    rec.bButtonEvent = false;
    rec.nNoDataTimeoutMs = wheelNoDataTimeoutMs(rec.fWheelCirc);
    // Drops a console left from an earlier open. It has to come before bind, because closing
    // clears the whole Console.
    SculmareClose();
    if (!bind(c)) return failOpen("the console's USB library is not installed");

    uint32_t devices = 0;
    if (c.getNumDevices(&devices) != 0) return failOpen("no console found");
    if (c.open(0, &c.device) != 0) {
        // Clears whatever the failed call left here, so that failOpen does not close a handle that
        // was never opened.
        c.device = nullptr;
        return failOpen("the console did not open");
    }
    if (c.setBaudRate(c.device, kBaud) != 0 || c.setTimeouts(kTimeoutMs, kTimeoutMs) != 0 ||
        c.flushBuffers(c.device, 1, 1) != 0)
        return failOpen("the console's line could not be set up");

    // This exchange and the last one decide whether opening succeeds; the results of the three
    // between them are ignored.
    if (SculmareSendCommand(1, {0x01, 0xFF, 0xFF, 0xFF}) < 0) return failOpen("the console did not answer");
    SculmareSendCommand(kDisplayCommand, sculmareDisplayData(kDisplayNumber));
    SculmareSendCommand(5, {0x01, 0xFF, 0xFF, 0xFF});
    SculmareData reply;
    SculmareQuery(kOpenQuery, reply);
    if (SculmareSendCommand(5, {0xFF, 0xFF, 0xFF, 0xFF}) < 0) return failOpen("the console did not answer");
    return 0;
}

// With 0 it reports success without touching the console; otherwise it opens through the
// dispatcher.
int SculmareTest(int open) { return open ? HLDXOpenPort() : 0; }

bool SculmareStart() {
    g_ComStuff.bOKToStartCountdown = true;
    // SculmareLoop runs only while this is set, so it must be set before the loop is entered.
    g_ComStuff.bRunning = true;
    return true;
}

int SculmareClose() {
    Console& c = console();
    // The device is closed while its close function is still bound; the reset after that makes a
    // second call do nothing.
    if (c.device && c.close) c.close(c.device);
    c = Console{};
    return 0;
}

void SculmareLoop() {
    ComStuff& rec = g_ComStuff;
    LoopState s;
    LineWatch watch(kUnit, "Sculmare console", 0);
    flush();
    rec.dwNow = rec.dwLastPass = libraryClock().milliseconds();
    watch.begin(rec.dwNow);
    while (rec.bRunning && console().device) {
        // 1. Time and external inputs.
        const int turn = beginPass(s.heartRate);
        // External steering is stored before the console is asked, with the last known values, so
        // it keeps moving while the console is silent.
        if (rec.nExtSteeringDevice != 0 && rec.bSteering)
            StoreStats(s.speed, s.strokeRate, s.heartRate, s.power, turn, -1);
        if (s.firstPass) s.lastStrokeMs = rec.dwNow;
        s.firstPass = false;
        // 2. The status.
        int gear = currentGear();
        // Discards a late reply to an earlier message, which would otherwise be taken for this
        // status.
        flush();
        SculmareData status;
        if (SculmareQuery(kStatusQuery, status) != 0) {
            // 3. A console that does not answer stands after 20 tries.
            if (++s.failures >= kFailuresBeforeZeros) {
                watch.quiet(libraryClock().milliseconds());
                StoreStats(0.0f, 0, 0, 0, 0, 0);
                // Counting starts over, so a console that stays silent has zeros stored again
                // after every 20 failures.
                s.failures = 0;
            }
            libraryClock().sleepMs(kRetryMs);
        } else {
            s.failures = 0;
            watch.heard(rec.dwNow);
            // 4. Strokes, and the side of each new one.
            const bool stroke = status[0] & 0x40;
            if (stroke) s.lastStrokeMs = rec.dwNow;
            // A stroke bit that stays set over several passes is one stroke; the side is read only
            // when it changes from clear to set.
            if (stroke && !s.stroking) {
                const bool right = status[0] & 0x08;
                gear = right ? kRightStroke : kLeftStroke;
                debugOutput(right ? "RIGHT\n" : "left\n");
            }
            s.stroking = stroke;
            // 5. Heart rate and stroke rate always; speed while paddling.
            const int state = status[0] & 0x0F;
            // 11 is 3 with the side bit 0x08 added, so both sides count as paddling: status 4B
            // (hex) is a stroke on the right in state 11. The time limit ends the activity 1.5 s
            // after the stroke bit was last seen.
            const bool active = (state == 3 || state == 11) && rec.dwNow - s.lastStrokeMs <= kStrokeActiveMs;
            SculmareData data;
            if (SculmareQuery(kHeartRateQuery, data) == 0) s.heartRate = data[0];
            if (SculmareQuery(kStrokeRateQuery, data) == 0) s.strokeRate = data[2];
            if (active) {
                if (SculmareQuery(kSpeedQuery, data) == 0) {
                    const float v = sculmareBoatSpeed(data);
                    // From m/s to mph: 3.10 becomes about 6.93. The power is worked out from the
                    // m/s value.
                    s.speed = 2.237f * v;
                    s.power = sculmarePower(v);
                }
                StoreStats(s.speed, s.strokeRate, s.heartRate, s.power, 0, gear);
            } else {
                // A paddler at rest makes no power.
                StoreStats(0.0f, s.strokeRate, s.heartRate, 0, 0, gear);
            }
            // 6. What the console shows.
            s.displayed = sculmareDisplayedNumber(status);
        }
        // 7. The display is kept at its number.
        if (s.displayed != kDisplayNumber) SculmareSendCommand(kDisplayCommand, sculmareDisplayData(kDisplayNumber));
        // 8. The poll period.
        libraryClock().sleepMs(uint32_t(rec.nPollMs));
    }
    // The device is released before the stop flag is raised, so whoever waits for the flag finds
    // the console closed.
    SculmareClose();
    rec.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kSculmareModule = [] {
    DeviceModule m;
    m.name = "Sculmare";
    m.open = SculmareOpen;
    m.test = SculmareTest;
    // Start reports success as 1, whereas open and test report it as 0.
    m.start = [] { return int(SculmareStart()); };
    m.loop = SculmareLoop;
    m.close = [] { SculmareClose(); };
    return m;
}();

}  // namespace ergolink
