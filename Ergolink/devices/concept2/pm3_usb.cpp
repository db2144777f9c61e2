/*
 * Runs a rowing monitor through three kit libraries loaded at run time and turns its answers into
 * live stats. Opening loads the libraries, binds six of their functions, looks for a monitor and
 * starts the protocol; a failure on the way unloads everything again. The loop then sends one
 * command per pass, decodes the answer into a reading kept between passes, and stores the whole
 * set of values each time an answer is understood. Open, loop and close share one static kit,
 * whose function pointers hold only between a successful open and the release.
 */
#include "Ergolink/devices/concept2/pm3_usb.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/concept2/pm2.h"
#include "Ergolink/devices/concept2/pm3_kit_api.h"
#include "platform/dynlib/dynlib.h"

#include <algorithm>
#include <string>
#include <utility>

namespace ergolink {

namespace {

constexpr const char* kUnit = "PM3";
constexpr uint16_t kProtocolTimeout = 100;
constexpr uint16_t kResponseCapacity = 100;
constexpr int kFailuresBeforeZeros = 15;
constexpr uint32_t kRetryMs = 100;
constexpr int kCyclePositions = 8;
constexpr int kStrokeMark = 999;
constexpr uint8_t kStrokeDriveState = 3;
constexpr uint32_t kWrapped = 0x1A;

// The function pointers lead into the loaded libraries and are valid only while these stay open,
// so PM3FreeLibraries clears them along with the close.
struct Kit {
    mv2::DynLib driver, usb, bridge;
    pm3kit::InitFn init = nullptr;
    pm3kit::DiscoverFn discover = nullptr;
    pm3kit::ShutdownFn driverShutdown = nullptr, usbShutdown = nullptr;
    pm3kit::InitProtocolFn initProtocol = nullptr;
    pm3kit::CommandFn command = nullptr;
};

Kit& kit() {
    static Kit k;
    return k;
}

void logLine(const std::string& text, bool error) { DebugLog(text.c_str(), kUnit, __LINE__, error, 0); }

int failOpen(const std::string& why) {
    logLine(why, true);
    noteConnectFailure(("Concept2 PM3/PM4: " + why).c_str());
    PM3FreeLibraries();
    return 1;
}

// The answer's byte at `word`, or -1 past its end or for a word that is no byte.
int byteAt(const uint32_t* words, uint16_t count, int word) {
    // The bound is tested first, so a word past the count is not read.
    if (word >= count || words[word] > 0xFF) return -1;
    return int(words[word]);
}

// Lives for one run of PM3Loop. An answer brings one field of the reading; the others keep their
// last values until their turn in the cycle.
struct LoopState {
    Pm3Reading reading;
    Pm3Motion motion;
    uint8_t lastStrokeState = 0;
    int strokeMark = 0;
    uint8_t previousWork[5] = {}, currentWork[5] = {};
    int position = 0;
    int failures = 0;
};

// Compares the last two work-time answers. Both arrays change only on a WorkTime step, so the
// verdict holds for the passes in between. Both start at zero, so the rower counts as standing
// until a nonzero time comes.
bool workTimeMoves(const LoopState& s) {
    for (int i = 0; i < 5; ++i)
        if (s.previousWork[i] != s.currentWork[i]) return true;
    return false;
}

// Step 2 of a parse pass: what the answer changes.
void takeReading(LoopState& s, Pm3Step step) {
    switch (step) {
        case Pm3Step::Pace: s.motion = pm3Motion(s.reading.pace); break;
        case Pm3Step::StrokeState: s.strokeMark = pm3StrokeMark(s.reading.strokeState, s.lastStrokeState); break;
        case Pm3Step::WorkTime:
            // The current value has to move to previous before the new one overwrites it, or the
            // two would always be equal.
            std::copy(s.currentWork, s.currentWork + 5, s.previousWork);
            std::copy(s.reading.workTime, s.reading.workTime + 5, s.currentWork);
            break;
        // pm3ReadAnswer has already put these in the reading, and nothing is derived from them.
        case Pm3Step::Cadence:
        case Pm3Step::HeartRate: break;
    }
}

}  // namespace

Pm3Step pm3CycleStep(int position) {
    static constexpr Pm3Step kCycle[kCyclePositions] = {Pm3Step::Pace,     Pm3Step::StrokeState, Pm3Step::WorkTime,
                                                        Pm3Step::Cadence,  Pm3Step::Pace,        Pm3Step::StrokeState,
                                                        Pm3Step::WorkTime, Pm3Step::HeartRate};
    // The second remainder brings a negative position into range: -1 stays -1 after the first,
    // then becomes 7, the last step.
    return kCycle[((position % kCyclePositions) + kCyclePositions) % kCyclePositions];
}

std::vector<uint32_t> pm3CommandWords(Pm3Step step) {
    switch (step) {
        case Pm3Step::Pace: return {0xA6};
        // The wrapper, the number of command bytes inside it, then the command itself.
        case Pm3Step::StrokeState: return {kWrapped, 0x01, 0xBF};
        case Pm3Step::WorkTime: return {kWrapped, 0x01, 0xA0};
        case Pm3Step::Cadence: return {0xA7};
        case Pm3Step::HeartRate: return {0xB0};
    }
    return {};
}

bool pm3ReadAnswer(Pm3Step step, const uint32_t* words, uint16_t count, Pm3Reading& reading) {
    if (!words) return false;
    switch (step) {
        case Pm3Step::Pace:
        case Pm3Step::Cadence: {
            // Low byte first: the words 0x2C and 0x01 make 1 * 256 + 44 = 300.
            const int low = byteAt(words, count, 2), high = byteAt(words, count, 3);
            if (low < 0 || high < 0) return false;
            (step == Pm3Step::Pace ? reading.pace : reading.cadence) = uint16_t(high * 256 + low);
            return true;
        }
        case Pm3Step::StrokeState: {
            const int state = byteAt(words, count, 4);
            if (state < 0) return false;
            reading.strokeState = uint8_t(state);
            return true;
        }
        case Pm3Step::WorkTime: {
            // Gathered aside first, so that an answer that breaks off at the fourth byte does not
            // leave half a new time in the reading.
            uint8_t work[5];
            for (int i = 0; i < 5; ++i) {
                const int b = byteAt(words, count, 4 + i);
                if (b < 0) return false;
                work[i] = uint8_t(b);
            }
            std::copy(work, work + 5, reading.workTime);
            return true;
        }
        case Pm3Step::HeartRate: {
            const int rate = byteAt(words, count, 2);
            if (rate < 0) return false;
            reading.heartRate = uint8_t(rate);
            return true;
        }
    }
    return false;
}

int pm3StrokeMark(uint8_t state, uint8_t& lastState) {
    // Only the change into the drive counts: the states 2, 3, 3, 4, 3 give 0, 999, 0, 0, 999.
    const bool newDrive = state != lastState && state == kStrokeDriveState;
    lastState = state;
    return newDrive ? kStrokeMark : 0;
}

Pm3Motion pm3Motion(uint16_t pace) {
    Pm3Motion m;
    if (pace <= 1) return m;
    // The PM2 formula takes seconds per metre: 125 s/km becomes 0.125, which gives 2.8 / 0.125^3,
    // cut to 1433 W, and 17.9 mph.
    const Pm2Pace values = pm2PaceValues(float(pace) * 0.001f);
    m.speed = values.speed;
    m.watts = values.watts;
    return m;
}

bool PM3Resolve() {
    Kit& k = kit();
    k.init = k.driver.function<pm3kit::InitFn>("tkcmdsetDDI_init");
    k.discover = k.driver.function<pm3kit::DiscoverFn>("tkcmdsetDDI_discover_pm3s");
    k.driverShutdown = k.driver.function<pm3kit::ShutdownFn>("tkcmdsetDDI_shutdown");
    k.usbShutdown = k.usb.function<pm3kit::ShutdownFn>("tkcmdsetUSB_shutdown");
    k.initProtocol = k.bridge.function<pm3kit::InitProtocolFn>("MV2_tkcmdsetCSAFE_init_protocol");
    k.command = k.bridge.function<pm3kit::CommandFn>("MV2_tkcmdsetCSAFE_command");
    return k.init && k.discover && k.driverShutdown && k.usbShutdown && k.initProtocol && k.command;
}

void PM3FreeLibraries() {
    Kit& k = kit();
    // The shutdown calls need all three libraries and both pointers. After a partial load, or on a
    // second call, they are skipped and only the closing below runs.
    if (k.driver.isOpen() && k.usb.isOpen() && k.bridge.isOpen() && k.usbShutdown && k.driverShutdown) {
        k.usbShutdown(0);
        k.driverShutdown(0);
    }
    k.bridge.close();
    k.usb.close();
    k.driver.close();
    // A pointer left set would lead into unloaded code; the null command also keeps PM3Loop from
    // running.
    k.init = nullptr;
    k.discover = nullptr;
    k.driverShutdown = k.usbShutdown = nullptr;
    k.initProtocol = nullptr;
    k.command = nullptr;
}

int PM3Open() {
    ComStuff& c = g_ComStuff;
    Kit& k = kit();
    c.nPollMs = 10;
    c.bHasPower = c.bHasHR = c.bHasCadence = true;
    c.bButtonEvent = false;
    // Lets go of a kit left from an earlier open before loading it again.
    PM3FreeLibraries();
    // All three are tried, so that the log names every part of the kit that is missing.
    std::string missing;
    const std::pair<mv2::DynLib*, std::pair<const char*, std::initializer_list<const char*>>> parts[] = {
        {&k.driver, {pm3kit::kDriverLibrary, pm3kit::kDriverFunctions}},
        {&k.usb, {pm3kit::kUsbLibrary, pm3kit::kUsbFunctions}},
        {&k.bridge, {pm3kit::kBridgeLibrary, pm3kit::kBridgeFunctions}},
    };
    for (const auto& [lib, what] : parts) {
        if (lib->open(what.first, what.second)) continue;
        if (!missing.empty()) missing += "; ";
        missing += lib->error();
    }
    if (!missing.empty()) return failOpen("the kit is not installed: " + missing);
    if (!PM3Resolve()) return failOpen("the kit lacks a function");
    if (const int16_t ready = k.init(); ready != 0)
        return failOpen("the driver did not start (" + std::to_string(ready) + ")");

    uint16_t found = 0;
    // The PM4 name is tried first, the PM3 name only when that finds none. The count is zeroed in
    // between, so nothing from the first search passes for a result of the second.
    int16_t result = k.discover(pm3kit::kPm4Name, 0, &found);
    if (result != 0 || found == 0) {
        found = 0;
        result = k.discover(pm3kit::kPm3Name, 0, &found);
    }
    if (result != 0 || found == 0) return failOpen("no PM3 or PM4 monitor is connected");
    if (const int16_t ready = k.initProtocol(kProtocolTimeout); ready != 0)
        return failOpen("the monitor's CSAFE protocol did not start (" + std::to_string(ready) + ")");
    return 0;
}

int PM3Test(int open) { return open ? HLDXOpenPort() : 0; }

int PM3Start() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void PM3Loop() {
    ComStuff& c = g_ComStuff;
    const Kit& k = kit();
    LoopState s;
    LineWatch watch(kUnit, "Concept2 monitor", 0);
    uint32_t response[kResponseCapacity];
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    watch.begin(c.dwNow);
    while (c.bRunning && k.command) {
        // Send pass: the current step's command.
        const Pm3Step step = pm3CycleStep(s.position);
        std::vector<uint32_t> command = pm3CommandWords(step);
        // Goes in as the room in the response array and comes back as the words filled, so it has
        // to be set anew for each command.
        uint16_t count = kResponseCapacity;
        const int16_t result = k.command(0, uint16_t(command.size()), command.data(), &count, response);
        // Keeps the reads in pm3ReadAnswer inside the array, whatever count comes back.
        if (count > kResponseCapacity) count = kResponseCapacity;
        const bool answered = result == 0 && count > 0;
        if (!answered || !pm3ReadAnswer(step, response, count, s.reading)) {
            if (answered) watch.refused("an answer of " + std::to_string(count) + " words, too short for its command");
            // Counts failures in a row, since a good answer resets it. With a 100 ms sleep after
            // each, zeros are stored after about 1.4 seconds of sleeps plus the time of the calls,
            // and again after every further 15 failures.
            if (++s.failures >= kFailuresBeforeZeros) {
                // The monitor does not answer: the rower stands until it does.
                watch.quiet(libraryClock().milliseconds());
                StoreStats(0.0f, 0, 0, 0, 0, 0);
                // Begins the cycle again at pace. Before this point a failed step is simply
                // repeated, as the position moves only after a good answer.
                s.position = 0;
                s.failures = 0;
            }
            libraryClock().sleepMs(kRetryMs);
            continue;
        }
        // Parse pass.
        c.dwNow = libraryClock().milliseconds();
        // Measured between good answers, so it includes the time spent on failed tries.
        c.dwElapsedMs = c.dwNow - c.dwLastPass;
        c.dwLastPass = c.dwNow;
        watch.heard(c.dwNow);
        takeReading(s, step);
        if (workTimeMoves(s)) {
            StoreStats(s.motion.speed, s.reading.cadence, s.reading.heartRate, s.motion.watts, 0, s.strokeMark);
        } else {
            // Until the monitor's work time moves, only the heart rate is taken.
            StoreStats(0.0f, 0, s.reading.heartRate, 0, 0, 0);
        }
        // The stroke state is asked on every fourth step; without this reset one stroke would be
        // stored as four.
        s.strokeMark = 0;
        s.position = (s.position + 1) % kCyclePositions;
        s.failures = 0;
        libraryClock().sleepMs(uint32_t(c.nPollMs));
    }
    // The loop also ends with bRunning still set when no command function is bound, so the flag is
    // cleared here.
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kPm3Module = [] {
    DeviceModule m;
    m.name = "PM3";
    m.open = PM3Open;
    m.test = PM3Test;
    m.start = PM3Start;
    m.loop = PM3Loop;
    // The kit is shut down and let go after the session, not kept to the end of the
    // program.
    m.close = PM3FreeLibraries;
    return m;
}();

}  // namespace ergolink
