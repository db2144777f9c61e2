/*
 * Runs the tracker's serial session on a single port object kept at file level. TrackerOpen goes
 * through TrackerOpenPort, wakes the device, walks the hand-shake and only then raises the line
 * speed. After that each TrackerRead sends one poll and decodes a six-byte reply. The last whole
 * report is kept both as degrees and as raw numbers, so a missed reply repeats the former values
 * instead of failing.
 */
#include "Ergolink/devices/tracker/orientation_tracker.h"

#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/library_clock.h"
#include "platform/serial/serial_port.h"

#include <cstdio>

namespace ergolink {

namespace {

constexpr const char* kTrackerUnit = "Tracker";
constexpr uint32_t kByteWaitMs = 500;
constexpr uint32_t kReportWaitMs = 5;
constexpr int kVersionTailBytes = 50;

// Touched by the host's thread (open, close) and the tracker thread (reads),
// never at once: the reads run only while the session runs.
mv2::serial::SerialPort g_port;
std::array<float, 3> g_lastAngles{};
std::array<int, 3> g_lastReadings{};

bool sendChar(uint8_t c) { return g_port.write(&c, 1) == 1; }

// One byte of the hand-shake, waited for at most 500 ms.
bool readByte(uint8_t& byte) { return g_port.readWithin(&byte, 1, kByteWaitMs) == 1; }

bool expect(uint8_t wanted) {
    uint8_t byte = 0;
    return readByte(byte) && byte == wanted;
}

// Every byte has its own 500 ms wait, so the 54 version bytes can take up to 27 s from a very slow
// sender; the first byte that stays out ends the hand-shake.
bool skip(int count) {
    uint8_t byte = 0;
    for (int i = 0; i < count; ++i) {
        if (!readByte(byte)) return false;
    }
    return true;
}

bool handshake() {
    if (!sendChar('c') || !expect('o')) return false;
    const uint8_t version[2] = {'v', 0};
    if (g_port.write(version, 2) != 2 || !expect('v') || !expect(0)) return false;
    // Two 16-bit words and fifty bytes of the tracker's own, not used here.
    if (!skip(4 + kVersionTailBytes)) return false;
    if (!sendChar('p') || !expect('p') || !skip(1)) return false;
    return sendChar('d') && expect('d');
}

// The cast to 16 bits gives the sign: bytes 00 C0 make 0xC000 = 49152, which becomes -16384, or
// -90 degrees.
int16_t word(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

std::array<float, 3> trackerAngles(const uint8_t (&report)[6]) {
    std::array<float, 3> angles{};
    for (int i = 0; i < 3; ++i) angles[i] = static_cast<float>(word(report + 2 * i)) * 180.0f / 32768.0f;
    return angles;
}

std::array<int, 3> trackerLastReadings() { return g_lastReadings; }

bool trackerIsOpen() { return g_port.isOpen(); }

int TrackerOpenPort(int comPort) {
    if (g_port.open(comPort) != 0) return 0;
    mv2::serial::LineSettings line;
    line.baud = 1200;
    line.dataBits = 8;
    line.parity = mv2::serial::Parity::None;
    line.stopBits = 1;
    // A port that opened but refused its settings is closed again, so a result of 0 leaves no port
    // open.
    if (g_port.setLineSettings(line) != 0 ||
        g_port.setTimeouts(mv2::serial::CommTimeouts::returnAtOnce(0, 5000)) != 0) {
        g_port.close();
        return 0;
    }
    return 1;
}

int TrackerOpen(int comPort) {
    if (!TrackerOpenPort(comPort)) return 0;
    // DTR low, then high: the tracker wakes up.
    g_port.setDtr(false);
    g_port.setDtr(true);
    g_port.purge(false, true);
    mv2::serial::LineSettings line;
    // The settings in force are read back here so that the later change of speed alters the baud
    // rate and nothing else.
    if (!handshake() || g_port.getLineSettings(line) != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "no tracker answers on COM%d", comPort);
        DebugLog(text, kTrackerUnit, __LINE__, false, 0);
        g_port.close();
        return 0;
    }
    line.baud = 38400;
    g_port.setLineSettings(line);
    // Cleared so that a new session does not report the angles of the one before.
    g_lastAngles = {};
    g_lastReadings = {};
    return 1;
}

void TrackerRead(float& angle1, float& angle2, float& angle3) {
    if (g_port.isOpen()) {
        g_port.purge(false, true);
        sendChar('3');
        libraryClock().sleepMs(2);
        uint8_t report[6] = {};
        // A partial report is dropped whole; angles and raw numbers change together or not at all.
        if (g_port.readWithin(report, sizeof report, kReportWaitMs) == sizeof report) {
            g_lastAngles = trackerAngles(report);
            for (int i = 0; i < 3; ++i) g_lastReadings[i] = word(report + 2 * i);
        }
    }
    angle1 = g_lastAngles[0];
    angle2 = g_lastAngles[1];
    angle3 = g_lastAngles[2];
}

void TrackerClose() { g_port.close(); }

}  // namespace ergolink
