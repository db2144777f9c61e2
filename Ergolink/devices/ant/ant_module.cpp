/*
 * Runs an ANT+ stick as a training machine or as the heart-rate source of another one.
 * ANTInitStick opens the stick and asks for three channels; the rest of the set-up happens in the
 * callbacks, on the library's reader thread, as each answer arrives. Broadcasts are decoded there
 * too, and the results go into atomics in Module, which ANTLoop polls and passes to StoreStats.
 * idLock guards the sensor IDs and decodeLock the decoders, and neither is held during a pause or
 * a send.
 */
#include "Ergolink/devices/ant/ant_module.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/device_module.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/external_inputs.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/ant/ant_decoding.h"
#include "Ergolink/devices/ant/ant_dll.h"
#include "Ergolink/devices/ant/ant_messages.h"
#include "Ergolink/heartrate/hr_analysis.h"
#include "platform/registry/registry.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace ergolink {

namespace {

using namespace ant;

constexpr int kChannels = 3;
constexpr int kSpeedChannel = 0;
constexpr int kHeartRateChannel = 1;
constexpr int kCadenceChannel = 2;

struct ChannelPlan {
    uint8_t deviceType;
    uint16_t period;  // 1/32768 s
};
// The rows follow the channel numbers: speed, heart rate, cadence. A period of 8118 is 8118/32768
// s, or about four messages a second.
constexpr ChannelPlan kPlan[kChannels] = {{123, 8118}, {120, 8070}, {122, 8102}};
constexpr uint8_t kReceiveChannel = 0;
constexpr uint8_t kNetwork = 0;
constexpr uint8_t kRfFrequency = 57;  // 2457 MHz
constexpr uint8_t kTransmissionType = 1;
constexpr uint32_t kStickBaud = 57600;

constexpr float kMaxSpeedKmh = 65.0f;
constexpr float kMaxCadence = 150.0f;
constexpr float kMphPerKmh = 0.621f;

struct ChannelId {
    // 0 matches any sensor of the device type.
    uint16_t deviceNumber = 0;
    uint8_t deviceType = 0;
    uint8_t transmissionType = kTransmissionType;
};

struct Channel {
    // 0 is unassigned, 1 assigned, 2 open, 3 open with data arriving. ANTChannelEvent makes most
    // of the moves between them.
    std::atomic<int> state{0};
    // The ID in use: it starts from the pairing number and is replaced by the one the stick
    // reports once data arrive. The pairing number is what the host asked for and outlasts a
    // restart of the stick.
    ChannelId live;        // under Module::idLock
    uint16_t pairing = 0;  // under Module::idLock
    // Filled by the library on its reader thread just before it calls the event function on that
    // same thread, so the callback reads it without a lock.
    uint8_t area[kAreaSize] = {};
};

struct Module {
    std::array<Channel, kChannels> channels;
    uint8_t responseArea[kAreaSize] = {};
    std::mutex idLock;      // live IDs and pairing numbers: callbacks and host exports
    std::mutex decodeLock;  // decoders and rings: callbacks and the test's reset
    RevolutionDecoder wheel, crank;
    HeartRateDecoder strap;
    // Empty until the first beat time, which only sets the base for the next interval.
    std::optional<uint16_t> lastBeatTime;
    // Read by the polling loop and the host while the callbacks write them.
    std::atomic<float> averagedSpeed{0};  // mph
    std::atomic<int> averagedCadence{0};
    std::atomic<int> heartRate{0};
};

Module& module() {
    static Module m;
    return m;
}

mv2::Clock& clock() { return libraryClock(); }

void log(const char* text) { DebugLog(text, "ANT", 0, false, 0); }

// The ANT+ network key is not ours to ship: it is a setting (8 bytes, binary).
bool networkKey(uint8_t key[8]) {
    mv2::registry::Key k;
    std::vector<uint8_t> bytes;
    if (mv2::registry::Key::open(mv2::registry::Hive::LocalMachine, "SOFTWARE\\Trelvan\\Ergolink\\ANT", k) !=
            mv2::registry::Success ||
        k.readBinary("NetworkKey", bytes) != mv2::registry::Success || bytes.size() != 8)
        return false;
    // The caller's buffer is written only when all 8 bytes are there; on failure it stays as it
    // was.
    std::copy(bytes.begin(), bytes.end(), key);
    return true;
}

// Configures and opens a channel that the stick has just assigned. It runs inside a callback, so
// its five pauses hold up the reader thread for about a second, and answers to other channels are
// handled after it returns.
void setUpChannel(uint8_t c) {
    Module& m = module();
    Channel& ch = m.channels[c];
    // The area has to be registered before the channel opens, or the first broadcasts would have
    // nowhere to go.
    ANT_AssignChannelEventFunction(c, ANTChannelEvent, ch.area);
    // Leaving state 0 first keeps a repeated assign answer from starting the set-up again.
    ch.state = 1;
    uint8_t key[8] = {};
    networkKey(key);
    ANT_SetNetworkKey(kNetwork, key);
    clock().sleepMs(200);
    ANT_SetNetworkKey(kNetwork, key);
    clock().sleepMs(200);
    ChannelId id;
    {
        // Copied out so that the lock is not held through the sends and pauses below, where host
        // calls would wait for it.
        std::lock_guard lock(m.idLock);
        id = ch.live;
    }
    ANT_SetChannelId(c, id.deviceNumber, id.deviceType, id.transmissionType);
    clock().sleepMs(200);
    ANT_SetChannelPeriod(c, kPlan[c].period);
    clock().sleepMs(200);
    ANT_SetChannelRFFreq(c, kRfFrequency);
    clock().sleepMs(200);
    ANT_OpenChannel(c);
}

void decodeSpeed(const uint8_t* d) {
    Module& m = module();
    std::lock_guard lock(m.decodeLock);
    // Event time and revolution count arrive low byte first, in data bytes 4 to 7.
    const double rate = m.wheel.update(uint16_t(d[4] | d[5] << 8), uint16_t(d[6] | d[7] << 8));
    if (rate < 0) return;
    // The factor 0.001 takes the circumference as millimetres: 4 turns a second with 2100 give 8.4
    // m/s, or 30.24 km/h, which is pushed as about 18.8 mph.
    const float kmh = float(rate * g_ComStuff.fWheelCirc * 0.001 * 3.6);
    // A sample at or above the limit is left out of the ring, so one bad reading does not move the
    // average.
    if (kmh < kMaxSpeedKmh) PushFirstFive(g_fLast10Speeds, kmh * kMphPerKmh);
    m.averagedSpeed = ANTAverageSpeed(g_fLast10Speeds);
}

void decodeCadence(const uint8_t* d) {
    Module& m = module();
    std::lock_guard lock(m.decodeLock);
    const double rate = m.crank.update(uint16_t(d[4] | d[5] << 8), uint16_t(d[6] | d[7] << 8));
    if (rate < 0) return;
    // 1.5 turns a second are 90 rpm.
    const float rpm = float(rate * 60.0);
    if (rpm < kMaxCadence) PushFirstFive(g_nLast10Cadences, int(rpm));
    // The fraction is cut off: entries of 89 and 90 average 89.5 and read 89.
    m.averagedCadence = int(ANTAverageInt(g_nLast10Cadences));
}

void decodeHeartRate(const uint8_t* d) {
    Module& m = module();
    std::lock_guard lock(m.decodeLock);
    if (!g_ComStuff.bFirstbeat) {
        // Without the analysis the strap's own rate is used, with the beat count in byte 6 showing
        // whether it is still fresh.
        m.heartRate = m.strap.update(d[6], d[7]);
        return;
    }
    // The analysis counts milliseconds; the strap times beats in 1/1024 s.
    const uint16_t t = uint16_t(d[4] | d[5] << 8);
    // The strap repeats a beat's time until the next beat, so an unchanged time is no new
    // interval.
    if (m.lastBeatTime && t != *m.lastBeatTime) {
        // The 16-bit difference survives a wrap: from 65000 to 1000 is 1536 ticks, which are 1500
        // ms.
        const uint16_t ticks = uint16_t(t - *m.lastBeatTime);
        m.heartRate = HRAnalysisUpdate(int(std::lround(ticks * 1000.0 / 1024.0)));
    }
    m.lastBeatTime = t;
}

void decode(uint8_t c, const uint8_t* data) {
    if (c == kSpeedChannel) decodeSpeed(data);
    if (c == kCadenceChannel) decodeCadence(data);
    if (c == kHeartRateChannel) decodeHeartRate(data);
}

// After this the next message of each sensor only sets a base, so no rate is worked out across the
// gap between two sessions.
void clearDecoding() {
    Module& m = module();
    std::lock_guard lock(m.decodeLock);
    m.wheel.reset();
    m.crank.reset();
    m.strap.reset();
    m.lastBeatTime.reset();
}

// The stick is only the heart-rate source of another machine.
bool onlyHeartRateSource() { return g_ComStuff.nExtHRDevice == 2 && !isAntCode(g_ComStuff.nDeviceType); }

int steeringTurn() {
    ComStuff& c = g_ComStuff;
    // No channel of the stick carries steering: the reading is 0, scaled as any other.
    const int reading = 0;
    // 999 asks for the present reading to become the centre: the offset turns into its negative,
    // and the two then add up to 0.
    if (c.nSteerOffset == 999) c.nSteerOffset = -reading;
    int x = applyDeadZone(reading + c.nSteerOffset, c.nDeadZone);
    x = int(float(x) * c.fTurnMultiplier);
    return c.bReverseSteering ? -x : x;
}

}  // namespace

const DeviceModule kAntModule = [] {
    DeviceModule m;
    m.name = "ANT";
    m.open = ANTOpen;
    m.test = [](int open) { return ANTTest(open != 0); };
    m.start = [] { return int(ANTStart()); };
    m.loop = ANTLoop;
    // No load; the close is the generic port close (the loop closes the stick).
    return m;
}();

// A channel out of range reads 0, the same as an unassigned one.
int ANTChannelState(int channel) {
    if (channel < 0 || channel >= kChannels) return 0;
    return module().channels[size_t(channel)].state;
}

// Returns once the channels have been requested, not once they are open; the reader thread goes on
// with the set-up afterwards. The key is checked before the port is touched, so a missing setting
// is reported as such.
bool ANTInitStick() {
    Module& m = module();
    uint8_t key[8];
    if (!networkKey(key)) {
        log("ANT: no network key: set the 8-byte binary value NetworkKey under SOFTWARE\\Trelvan\\Ergolink\\ANT");
        noteConnectFailure("The ANT+ network key is not set (see the ANT settings)");
        return false;
    }
    if (ANT_Init(0, kStickBaud) != 1) {
        log("ANT: the USB stick did not open");
        return false;
    }
    // This must follow ANT_Init, which begins with ANT_Close and so clears earlier registrations.
    ANT_AssignResponseFunction(ANTResponseCallback, m.responseArea);
    // ANTChannelEvent sets up a channel only from state 0, so states left from an earlier session
    // have to go before the assign calls.
    for (auto& ch : m.channels) ch.state = 0;
    ANT_ResetSystem();
    clock().sleepMs(600);
    {
        // The IDs must be in place before the first assign call, because its answer starts
        // setUpChannel on the reader thread, which reads them.
        std::lock_guard lock(m.idLock);
        for (int c = 0; c < kChannels; ++c)
            m.channels[size_t(c)].live = {m.channels[size_t(c)].pairing, kPlan[c].deviceType, kTransmissionType};
    }
    for (uint8_t c : {1, 2, 0}) {
        ANT_AssignChannel(c, kReceiveChannel, kNetwork);
        clock().sleepMs(500);
    }
    return true;
}

int ANTOpen() {
    ComStuff& c = g_ComStuff;
    // As the heart-rate source of another machine the stick leaves that machine's
    // poll time and flags alone.
    if (!onlyHeartRateSource()) {
        c.nPollMs = 20;
        c.bHasPower = c.bHasHR = c.bHasCadence = false;
        c.bButtonEvent = false;
    }
    Module& m = module();
    // Zeroed before the stick opens, since the callbacks may store new values while ANTInitStick
    // is still running.
    m.averagedSpeed = 0;
    m.heartRate = 0;
    m.averagedCadence = 0;
    return ANTInitStick() ? 0 : -1;
}

// The decoders are cleared even when nothing is to be opened. With an external heart-rate device
// chosen the stick is opened directly, otherwise through the generic HLDXOpenPort.
int ANTTest(bool open) {
    clearDecoding();
    if (!open) return -1;
    return g_ComStuff.nExtHRDevice != 0 ? ANTOpen() : HLDXOpenPort();
}

bool ANTStart() {
    ComStuff& c = g_ComStuff;
    // The run flags belong to the other machine here and stay untouched.
    if (onlyHeartRateSource()) return true;
    c.bOKToStartCountdown = true;
    c.bRunning = true;
    if (c.bFirstbeat) {
        bool started;
        // The belt has to open before the analysis starts; if it does not, the analysis is not
        // started at all.
        if (c.nExtHRDevice == 1)
            started = SuuntoOpen(false) == 0 && HRAnalysisStart();
        else
            started = HRAnalysisStart();
        // A failed analysis does not stop the start: with the flag cleared, decodeHeartRate falls
        // back to the strap's own rate.
        if (!started) c.bFirstbeat = false;
    }
    return true;
}

void ANTClose() {
    g_ComStuff.bRunning = false;
    // The reset needs the port still open, and the pause gives the stick time to act on it.
    // ANT_Close then waits for the reader thread, unless it is called on that thread.
    ANT_ResetSystem();
    clock().sleepMs(500);
    ANT_Close();
    if (g_ComStuff.bFirstbeat) SuuntoClose();
}

int ANTGetHeartRate() { return module().heartRate; }

// -1 clears every channel; any other number that matches no channel changes nothing.
int ANTClearDeviceNumber(int channel) {
    Module& m = module();
    std::lock_guard lock(m.idLock);
    for (int c = 0; c < kChannels; ++c) {
        if (channel != -1 && channel != c) continue;
        // Pair with the first sensor heard, at once and at the next start.
        m.channels[size_t(c)].live = {0, kPlan[c].deviceType, kTransmissionType};
        m.channels[size_t(c)].pairing = 0;
    }
    return 0;
}

// Gives the number in use, not the pairing number. The channel just past the last is accepted and
// reads 0; for other numbers out of range the output is not written.
int ANTGetDeviceNumber(int channel, int* deviceNumber) {
    if (!deviceNumber || channel < 0 || channel > kChannels) return 0;
    if (channel == kChannels) {
        *deviceNumber = 0;
        return 0;
    }
    Module& m = module();
    std::lock_guard lock(m.idLock);
    *deviceNumber = m.channels[size_t(channel)].live.deviceNumber;
    return *deviceNumber;
}

int ANTSetDeviceNumber(int channel, int deviceNumber) {
    if (channel < 0 || channel >= kChannels) return 0;
    Module& m = module();
    std::lock_guard lock(m.idLock);
    // Only the low 16 bits are kept. The number takes effect at the next ANTInitStick, which
    // copies it to the live ID.
    m.channels[size_t(channel)].pairing = uint16_t(deviceNumber);
    return deviceNumber;
}

// Receives the stick's answers on the reader thread and passes those that matter to
// ANTChannelEvent. The response area holds the channel, the answered message and its code, in that
// order.
bool ANTResponseCallback(uint8_t channel, uint8_t messageId) {
    Module& m = module();
    if (channel >= kChannels) return true;  // not one of our channels
    const uint8_t* r = m.responseArea;
    switch (messageId) {
        case kChannelResponse: {
            const uint8_t answered = r[1], code = r[2];
            // A code other than 0 is a refusal, and the channel keeps its state.
            if (code != 0) break;
            if (answered == kUnassignChannel) {
                m.channels[channel].state = 0;
                std::lock_guard lock(m.idLock);
                m.channels[channel].live.deviceNumber = 0;
            }
            // Answers to the key, ID, period and frequency calls end here, as setUpChannel paces
            // itself with pauses and does not wait for them.
            if (answered == kUnassignChannel || answered == kAssignChannel || answered == kOpenChannel ||
                answered == kCloseChannel)
                ANTChannelEvent(channel, answered);
            break;
        }
        case kChannelId:
        case 0xFE:
        case kBroadcastData: ANTChannelEvent(channel, messageId); break;
        default: break;
    }
    return true;
}

// Moves a channel through its states. One switch takes both radio event codes, straight from the
// library, and message IDs that ANTResponseCallback passes on. The usual path is assign answer,
// set-up, open answer, first data, then the sensor's ID.
bool ANTChannelEvent(uint8_t c, uint8_t e) {
    Module& m = module();
    if (c >= kChannels) return true;
    Channel& ch = m.channels[c];
    switch (e) {
        case kAssignChannel:
            if (ch.state == 0) setUpChannel(c);
            break;
        case kOpenChannel: ch.state = 2; break;
        case kCloseChannel:
            if (ch.state == 2 || ch.state == 3) ch.state = 1;
            break;
        case kUnassignChannel:
            if (ch.state == 1) {
                ch.state = 0;
                std::lock_guard lock(m.idLock);
                ch.live.deviceNumber = 0;
            }
            break;
        case 0x01:  // search timeout
        case 0xFE:
            // The search starts over; the stick's answer to the open call brings the state back to
            // 2.
            ch.state = 1;
            ANT_OpenChannel(c);
            break;
        case kEventDataReceived:
            // Only the first data after an open ask for the sensor's ID; in state 3 later
            // broadcasts go straight to decoding.
            if (ch.state == 2) {
                ch.state = 3;
                ANT_RequestMessage(c, kChannelId);
            }
            // The first byte of the area is the channel number, so the eight data bytes start one
            // further on.
            decode(c, ch.area + 1);
            break;
        case kChannelId:
            // The ID is taken only once data have come in, when it names the sensor actually
            // heard.
            if (ch.state == 3) {
                const uint8_t* r = m.responseArea;
                std::lock_guard lock(m.idLock);
                // The device number comes low byte first: 0x39, 0x30 is 12345. It lasts until the
                // next ANTInitStick, which puts the pairing number back.
                ch.live = {uint16_t(r[1] | r[2] << 8), r[3], r[4]};
            }
            break;
        default: break;
    }
    return true;
}

// Polls the callbacks' results until bRunning clears, then closes the stick itself.
void ANTLoop() {
    ComStuff& c = g_ComStuff;
    Module& m = module();
    uint32_t passes = 0;
    float speed = 0;
    int cadence = 0, heartRate = 0;
    bool buttonWindowOpen = true;
    c.dwNow = c.dwLastPass = clock().milliseconds();
    c.fDistance = 0;
    while (c.bRunning) {
        if (++passes > 65000) passes = 1;
        int externalHeartRate = 0;
        const int external = beginPass(externalHeartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) StoreStats(speed, cadence, heartRate, 0, external, 0);
        // The stick's own heart rate, unless a belt of another kind is the source.
        heartRate = c.nExtHRDevice == 1 ? externalHeartRate : m.heartRate.load();
        const float target = m.averagedSpeed;
        // The shown speed glides to the average, by at most 0.5 mph up or 0.2 mph down a pass.
        // From 0 to 18 mph takes 36 passes, about 0.7 s at a poll time of 20 ms; the way back
        // takes about 90.
        if (target > speed)
            speed = std::min(target, speed + 0.5f);
        else
            speed = std::max(target, speed - 0.2f);
        cadence = m.averagedCadence;
        int turn = 0;
        // Joystick steering uses the value that beginPass returned; without steering the turn
        // stays 0.
        if (c.bSteering) turn = c.bJoystickSteering ? external : steeringTurn();
        StoreStats(speed, cadence, heartRate, 0, turn, 0);
        if (c.bCourseLoaded) {
            if (!buttonWindowOpen) {
                ++c.nButtonTimer;
                if (c.dwElapsedMs * c.nButtonTimer > 1000) {
                    c.nButtonTimer = 0;
                    buttonWindowOpen = true;
                }
            }
            if (buttonWindowOpen) HLDXSetButton(0, 0);  // the stick has no buttons
        }
        clock().sleepMs(uint32_t(c.nPollMs));
    }
    ANTClose();
    c.bRunning = false;
    // Set last, so that whoever waits for this flag finds the stick already closed.
    g_bLoopStopped = true;
}

}  // namespace ergolink
