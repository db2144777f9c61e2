/*
 * Drives a rowing monitor by text lines, from opening the port to closing it. The test step opens
 * the port and asks for the tank register, whose reply the loop reads later. The loop splits the
 * input into lines, lets takeLine update one RowerLoop, stores the values and sends the next
 * requests, so that each batch of lines prompts the following one. Power needs the tank constant,
 * a stroke time and two successive stroke-register values, and speed above zero is the condition
 * for the stroke values to be taken.
 */
#include "Ergolink/devices/waterrower/waterrower_usb.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/external_inputs.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/inline_serial.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/core/text_lines.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace ergolink {

namespace {

constexpr const char* kUnit = "WaterrowerUSB";
constexpr int kStrokeMark = 999;
constexpr int kPrefixLength = 6;
constexpr uint32_t kTestLineGapMs = 200;
constexpr uint32_t kLineRestWaitMs = 100;
constexpr uint32_t kSilenceMs = 2000;

// The tank factors, each held as the single-precision float it is, and the
// largest tank excess that takes each.
struct TankStep {
    int upToExcess;
    float factor;
};
constexpr TankStep kTankSteps[] = {
    {0, 1.00f},  {2, 1.01f},  {4, 1.02f},  {6, 1.03f},  {8, 1.04f},  {11, 1.05f}, {13, 1.06f}, {15, 1.07f},
    {17, 1.08f}, {19, 1.09f}, {22, 1.10f}, {24, 1.11f}, {26, 1.12f}, {28, 1.13f}, {31, 1.14f}, {33, 1.15f},
    {35, 1.16f}, {38, 1.17f}, {40, 1.18f}, {43, 1.19f}, {45, 1.20f}, {48, 1.21f}, {50, 1.22f},
};

// Register widths: S single byte, D double byte; a longer value is no reply.
int registerDigits(std::string_view line) { return line.size() > 2 && line[2] == 'D' ? 4 : 2; }

// Lives for one run of the loop. k stays 0 until the tank register's reply arrives, and a stroke
// power worked out before then is 0.
struct RowerLoop {
    float speed = 0;
    int strokeRate = 0, heartRate = 0, power = 0;
    bool strokeUnderWay = false;
    int strokeMark = 0;
    int t142 = 0;
    int lastStrokeRegister = 0;
    int k = 0;
    TextLines lines;
    LineWatch watch{kUnit, "Waterrower", kSilenceMs};

    void store(int turn) const { StoreStats(speed, strokeRate, heartRate, power, turn, strokeMark); }
};

// substr stops at the end of the line, so a line shorter than the prefix just compares unequal.
bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

void takeSpeed(RowerLoop& s, int value) {
    s.speed = static_cast<float>(value) * 0.022356f;
    // Slow readings count as standing: 8 gives 0.179 and becomes 0, while 9 gives 0.201 and stays.
    // The zero also makes the stroke handlers below discard their values.
    if (s.speed < 0.2f) s.speed = 0;
}

void takeStrokeTime(RowerLoop& s, int value) {
    if (s.speed <= 0) {
        s.strokeRate = 0;
        return;
    }
    s.t142 = value;
    // A value of 80 gives 60000 / 2000 = 30 strokes a minute; 0 would divide by zero.
    s.strokeRate = s.t142 != 0 ? 60000 / (s.t142 * 25) : 0;
}

// Power comes from the difference between strokes, so the first nonzero value after standing, or
// after a 0, only becomes the base for the next. Where no power can be formed, the last one is
// kept.
void takeStrokeRegister(RowerLoop& s, int value) {
    if (s.speed <= 0) {
        s.lastStrokeRegister = 0;
        return;
    }
    if (value > 0 && s.lastStrokeRegister > 0) {
        if (const std::optional<int> power =
                waterrowerStrokePower(s.t142, s.strokeRate, s.k, s.lastStrokeRegister, value))
            s.power = *power;
    }
    s.lastStrokeRegister = value;
}

// Handles one line; false for a line that is no part of the protocol.
bool takeLine(RowerLoop& s, const std::string& line) {
    ComStuff& c = g_ComStuff;
    const std::string_view text = line;
    const bool registerReply = startsWith(text, "IDS") || startsWith(text, "IDD");
    // Refused before any state changes: "IDS142" may carry two digits and "IDD14A" four. A shorter
    // reply passes and is read from the digits it has.
    if (registerReply && static_cast<int>(text.size()) > kPrefixLength + registerDigits(text)) return false;
    const int value = registerReply ? WaterrowerParseValue(text) : 0;

    // Must be tested before the bare "P", which would swallow it.
    if (startsWith(text, "PING")) {
        s.speed = 0;
        s.power = 0;
        s.strokeRate = 0;
    } else if (startsWith(text, "P")) {
        // Other monitor reports starting with P carry nothing we use.
    } else if (startsWith(text, "SS")) {
        s.strokeUnderWay = true;
    } else if (startsWith(text, "SE")) {
        // An end counts only after a start, so a repeated "SE" asks for the stroke register once.
        // That register is requested here, not in sendRequests, because it is wanted once a
        // stroke.
        if (s.strokeUnderWay) {
            s.strokeUnderWay = false;
            s.strokeMark = kStrokeMark;
            writeTextLine("IRS143");
        }
    } else if (startsWith(text, "IDD14A")) {
        takeSpeed(s, value);
    } else if (startsWith(text, "IDS142")) {
        takeStrokeTime(s, value);
    } else if (startsWith(text, "IDS143")) {
        takeStrokeRegister(s, value);
    } else if (startsWith(text, "IDS1A0")) {
        if (c.nExtHRDevice == 0) s.heartRate = value;
    } else if (startsWith(text, "_WR_")) {
        c.bOKToStartCountdown = true;
        c.bButtonToggle = false;
    } else if (startsWith(text, "AIS")) {
        writeTextLine("AIA");
    } else if (startsWith(text, "AKR")) {
        c.bButtonToggle = false;
        HLDXSetButton(1, 0);
    } else if (startsWith(text, "AK5")) {
        c.bOKToStartCountdown = true;
        c.bButtonToggle = false;
        HLDXSetButton(4, 0);
    } else if (startsWith(text, "IDS0A9")) {
        s.k = waterrowerTankConstant(value);
    } else {
        return false;
    }
    return true;
}

// The requests after a batch; while the monitor is not ready only the heart rate.
void sendRequests() {
    if (!g_ComStuff.bButtonToggle) {
        writeTextLine("IRD14A");
        writeTextLine("IRS142");
    }
    // Sent even while the monitor is not ready, because its reply forms a batch and so keeps the
    // exchange going.
    writeTextLine("IRS1A0");
}

}  // namespace

// "IDD14A012C" gives 0x012C = 300; a line with nothing after the prefix gives 0.
int WaterrowerParseValue(std::string_view line) {
    int value = 0;
    for (size_t i = kPrefixLength; i < line.size(); ++i) {
        const char ch = line[i];
        const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : 0;
        // Held below 2^24, so that no value of a long line overflows.
        value = value >= 0x100000 ? 0xFFFFFF : value * 16 + digit;
    }
    return value;
}

// The steps are searched upwards for the first that covers the excess. A register of 170 has
// excess 20, which passes 19 and stops at 22 with factor 1.10, so k is 1100 * 1974 / 1000 = 2171.
// The clamp to 50 makes the last step catch the rest.
int waterrowerTankConstant(int tankRegister) {
    const int excess = std::clamp(tankRegister - 150, 0, 50);
    float factor = kTankSteps[0].factor;
    for (const TankStep& step : kTankSteps) {
        factor = step.factor;
        if (excess <= step.upToExcess) break;
    }
    // The product is formed in double: the float factor times 1000 lies just
    // below the whole number for several factors, and is truncated there.
    const int permille = static_cast<int>(static_cast<double>(factor) * 1000.0);
    // For factor 1.01 the permille is 1009, not 1010, and k becomes 1991.
    return permille * 1974 / 1000;
}

std::optional<int> waterrowerStrokePower(int t142, int strokeRate, int k, int previous, int current) {
    if (strokeRate <= 0) return std::nullopt;
    const float t = 60.0f / static_cast<float>(strokeRate);
    // The single-precision factors times the stroke time, formed in double
    // before the truncation: a stroke rate of 30 gives 27 and 51.
    const int64_t a = int64_t(t142) * k / 100;
    const int64_t shareA = static_cast<int64_t>(static_cast<double>(t) * 40.0 * static_cast<double>(0.35f));
    const int64_t shareB = static_cast<int64_t>(static_cast<double>(t) * 40.0 * static_cast<double>(0.65f));
    // Reached at very high rates: a t142 of 1 gives 2400 strokes a minute, a time of 0.025 s and a
    // share of 0.65, cut to 0.
    if (shareB == 0) return std::nullopt;
    const int64_t c = t142 - 2 * int64_t(previous);
    const int64_t d = int64_t(t142) - previous - current;
    // Each integer division truncates in turn, so regrouping the terms changes results. With t142
    // 80, rate 30, k 1974 and both register values 30: a is 1579, c and d are 20, 27 * 20 / 51 is
    // 10, m is 1579 * 30 / 880 = 53, and 53 / 2.0 gives 26.
    const int64_t m = a * (c + shareA * d / shareB) / 880;
    return clampedTrunc(static_cast<float>(static_cast<double>(m) / t), -100000, 100000);
}

int WaterrowerOpen() {
    ComStuff& c = g_ComStuff;
    // A baud rate already set keeps the other line settings and the poll interval as they are too.
    if (g_nBaud == 0) {
        c.nPollMs = 25;
        g_nBaud = 19200;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasPower = true;
    c.bHasHR = true;
    c.bHasCadence = true;
    c.bButtonEvent = false;
    c.nNoDataTimeoutMs = WheelNoDataTimeoutMs();
    return static_cast<int>(OpenModulePort(mv2::serial::CommTimeouts::returnAtOnce(0, 50)));
}

// An open failure is passed on as its code. After that the result is 0 whether or not the monitor
// answers, as nothing is read here.
int WaterrowerTest(int /*arg*/) {
    if (const int opened = HLDXOpenPort(); opened != 0) return opened;
    writeTextLine("USB");
    libraryClock().sleepMs(kTestLineGapMs);
    writeTextLine("RESET");
    libraryClock().sleepMs(kTestLineGapMs);
    writeTextLine("IRS0A9");
    return 0;
}

int WaterrowerStart() {
    g_ComStuff.bOKToStartCountdown = false;
    // Not ready until the monitor says so.
    g_ComStuff.bButtonToggle = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void WaterrowerClose() {
    if (g_ComStuff.hPort == kInvalidHandle) return;
    writeTextLine("EXIT");
    // Gives the farewell time to leave before the port is purged and closed.
    libraryClock().sleepMs(200);
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

void WaterrowerLoop() {
    ComStuff& c = g_ComStuff;
    RowerLoop s;
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    s.watch.begin(c.dwNow);
    while (c.bRunning) {
        const int turn = beginPass(s.heartRate);
        // Steering is stored on each pass, without waiting for a line from the rower.
        if (c.nExtSteeringDevice != 0 && c.bSteering) s.store(turn);
        bool overrun = false;
        if (readTextLines(s.lines, kLineRestWaitMs, overrun) > 0) {
            const uint32_t now = libraryClock().milliseconds();
            if (overrun) s.watch.refused("text of 500 bytes without a line end");
            const std::vector<std::string> lines = s.lines.take();
            for (const std::string& line : lines) {
                if (takeLine(s, line)) {
                    s.watch.heard(now);
                } else {
                    s.watch.refused("the line " + describeLine(line));
                }
            }
            // One store and one round of requests per batch, however many lines it holds and even
            // if they were refused.
            if (!lines.empty()) {
                s.store(turn);
                sendRequests();
            }
        }
        // Refused lines do not count as heard, so noise alone also brings the values to zero. An
        // external heart rate is left standing.
        if (s.watch.quiet(libraryClock().milliseconds())) {
            s.speed = 0;
            s.strokeRate = 0;
            s.power = 0;
            if (c.nExtHRDevice == 0) s.heartRate = 0;
            s.store(turn);
        }
        libraryClock().sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kWaterrowerUsbModule = [] {
    DeviceModule module;
    module.name = "WaterrowerUSB";
    module.open = &WaterrowerOpen;
    module.test = &WaterrowerTest;
    module.start = &WaterrowerStart;
    module.loop = &WaterrowerLoop;
    module.close = &WaterrowerClose;
    return module;
}();

}  // namespace ergolink
