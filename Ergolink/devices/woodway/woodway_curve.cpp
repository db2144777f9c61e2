#include "Ergolink/devices/woodway/woodway_curve.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"

#include <cstring>

namespace ergolink {

namespace {

constexpr const char* kWoodwayUnit = "Woodway";
constexpr int kWakeReadBudget = 41;
constexpr uint32_t kWakeReadGapMs = 50;
constexpr uint8_t kFrameStart = 0x1A;
constexpr float kMphPerValue = 2.04545f;
// A quiet console reports no steering: straight ahead, as the engine reads it.
constexpr int kQuietTurn = 0;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

void send(char command) { WritePort(&command, 1); }

// Reads until two bytes have come or the budget is spent; each read after 50 ms.
int readAnswer(int& budget, bool stopWithSession) {
    int got = 0;
    while (got < 2 && budget > 0) {
        if (stopWithSession && !g_ComStuff.bRunning) return got;
        --budget;
        sleepMs(kWakeReadGapMs);
        uint8_t byte = 0;
        got += ReadPort(&byte, 1);
    }
    return got;
}

// The wake sequence; from the polling loop it ends early when the session stops.
bool wake(bool fromLoop) {
    int budget = kWakeReadBudget;
    send('D');
    readAnswer(budget, fromLoop);
    send('6');
    if (readAnswer(budget, fromLoop) < 2) return false;
    send('\n');
    if (readAnswer(budget, fromLoop) < 2) return false;
    send('8');
    return true;
}

// Once per run of trouble, so a console that stays silent is said once.
class Trouble {
public:
    void say(const char* what) {
        if (said_) return;
        said_ = true;
        DebugLog(what, kWoodwayUnit, __LINE__, true, 0);
        SetComMsg(what);
    }
    void over() { said_ = false; }

private:
    bool said_ = false;
};

struct LoopState {
    float speed = 0;
    int heartRate = 0;
    int turn = 0;
    int noData = 0;
    uint32_t lastValidMs = 0;
    Trouble trouble;
    WoodwayReader reader;
};

// The rider is shown stopped: the values go to 0 and the turn to its rest,
// stored once (while the values are not 0 already).
void showStopped(LoopState& s) {
    if (static_cast<int>(s.speed) + s.heartRate > 0) StoreStats(0.0f, 0, 0, 0, kQuietTurn, -1);
    s.speed = 0;
    s.heartRate = 0;
    s.turn = kQuietTurn;
}

// The console has gone quiet: the rider is shown stopped and it is woken again.
void onQuiet(LoopState& s) {
    s.noData = 0;
    HLDXSetButton(2, 0);
    showStopped(s);
    if (wake(true)) {
        g_ComStuff.bOKToStartCountdown = true;
        HLDXSetButton(4, 0);
        for (uint32_t slept = 0; slept < 750 && g_ComStuff.bRunning; slept += 50) sleepMs(50);
    } else {
        s.trouble.say("the Woodway Curve does not answer");
    }
}

// Reads what the line holds and takes the newest record in it.
std::optional<WoodwayRecord> gather(LoopState& s) {
    uint8_t chunk[2 * kWoodwayRecordSize];
    int total = 0;
    std::optional<WoodwayRecord> newest;
    // Bounded: a line that never stops talking still ends the pass.
    for (int reads = 0; reads < 4; ++reads) {
        const int n = ReadPort(chunk, static_cast<int>(sizeof chunk));
        if (n <= 0) break;
        total += n;
        if (std::optional<WoodwayRecord> record = s.reader.feed(chunk, n)) newest = record;
    }
    if (newest) {
        s.noData = 0;
        s.lastValidMs = g_ComStuff.dwNow;
        return newest;
    }
    if (total == 0) {
        if (static_cast<uint64_t>(g_ComStuff.dwElapsedMs) * static_cast<uint64_t>(s.noData) >
            static_cast<uint64_t>(g_ComStuff.nNoDataTimeoutMs)) {
            onQuiet(s);
        } else {
            ++s.noData;
        }
        return std::nullopt;
    }
    ++s.noData;
    if (g_ComStuff.dwNow - s.lastValidMs > static_cast<uint32_t>(g_ComStuff.nNoDataTimeoutMs)) {
        // Bytes, but no record for too long: the line carries something else.
        s.noData = 0;
        s.reader.clear();
        showStopped(s);
        s.trouble.say("the Woodway Curve sends no records that can be read");
    }
    return std::nullopt;
}

}  // namespace

std::optional<WoodwayRecord> WoodwayReader::feed(const uint8_t* bytes, int count) {
    std::optional<WoodwayRecord> newest;
    while (count > 0) {
        const int room = static_cast<int>(sizeof buffer_) - held_;
        const int take = count < room ? count : room;
        std::memcpy(buffer_ + held_, bytes, static_cast<size_t>(take));
        held_ += take;
        bytes += take;
        count -= take;
        int at = 0;
        while (at < held_) {
            if (buffer_[at] != kFrameStart || (at + 1 < held_ && buffer_[at + 1] != 0x00)) {
                ++at;
                continue;
            }
            if (held_ - at < kWoodwayRecordSize) break;  // unfinished: kept for the next read
            const int next = at + kWoodwayRecordSize;
            if (next < held_ && buffer_[next] != kFrameStart) {
                ++at;  // cut short by a lost byte: look for the next frame start inside it
                continue;
            }
            newest = woodwayRecord(buffer_ + at, kWoodwayRecordSize);
            at = next;
        }
        // What is left starts at a frame start (or is empty); at most one record is held.
        if (held_ - at > kWoodwayRecordSize) at = held_ - kWoodwayRecordSize;
        std::memmove(buffer_, buffer_ + at, static_cast<size_t>(held_ - at));
        held_ -= at;
    }
    return newest;
}

std::optional<WoodwayRecord> woodwayRecord(const uint8_t* bytes, int count) {
    if (count != kWoodwayRecordSize || bytes[0] != kFrameStart || bytes[1] != 0x00) return std::nullopt;
    WoodwayRecord record;
    const float value = static_cast<float>(bytes[5]) + static_cast<float>(256 * bytes[6] + bytes[7]) * 0.001f;
    record.speedMph = value * kMphPerValue;
    record.heartRate = bytes[15];
    return record;
}

int WoodwayOpen() {
    if (g_nBaud == 0) {
        g_ComStuff.nPollMs = 20;
        g_nBaud = 57600;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    g_ComStuff.bHasPower = false;
    g_ComStuff.bHasHR = false;
    g_ComStuff.bHasCadence = false;
    g_ComStuff.bButtonEvent = false;
    g_ComStuff.nNoDataTimeoutMs = 1000;
    return static_cast<int>(OpenModulePort({0, 0, 20, 0, 100}));
}

int WoodwayTest(int open) { return open ? HLDXOpenPort() : 0; }

bool WoodwayStartStream() { return wake(false); }

int WoodwayStart() {
    if (WoodwayStartStream()) {
        g_ComStuff.bOKToStartCountdown = true;
    } else {
        ERGOLINK_LOG(kWoodwayUnit, "the Woodway Curve did not answer its wake-up; the loop wakes it again");
    }
    g_ComStuff.bRunning = true;
    return 1;
}

void WoodwayLoop() {
    mv2::Clock& clock = libraryClock();
    LoopState s;
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = clock.milliseconds();
    s.lastValidMs = g_ComStuff.dwNow;
    int passes = 0;
    while (g_ComStuff.bRunning) {
        if (++passes > 65000) passes = 1;
        s.turn = beginPass(s.heartRate);
        if (g_ComStuff.nExtSteeringDevice != 0 && g_ComStuff.bSteering) {
            StoreStats(s.speed, 0, s.heartRate, 0, s.turn, 0);
        }
        if (const std::optional<WoodwayRecord> record = gather(s)) {
            HLDXSetButton(0, 0);
            s.speed = record->speedMph;
            s.heartRate = record->heartRate;
            s.trouble.over();
            StoreStats(s.speed, 0, s.heartRate, 0, s.turn, 0);
        }
        clock.sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }
    g_ComStuff.bRunning = false;
    g_bLoopStopped = true;
}

void WoodwayClose() {
    g_ComStuff.bRunning = false;
    if (g_ComStuff.hPort == kInvalidHandle) return;
    send('9');
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

const DeviceModule kWoodwayModule = [] {
    DeviceModule module;
    module.name = "Woodway Curve";
    module.open = &WoodwayOpen;
    module.test = &WoodwayTest;
    module.start = &WoodwayStart;
    module.loop = &WoodwayLoop;
    module.close = &WoodwayClose;
    return module;
}();

}  // namespace ergolink
