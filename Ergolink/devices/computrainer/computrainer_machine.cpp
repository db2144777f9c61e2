/*
 * Exchanges 7-byte frames with the machine in alternating passes: one sends, the next receives,
 * and loop.sendTurn says whose turn it is. The set-load step turns the grade into load bytes under
 * g_csLoad, and each send builds the command table from a copy of them. Received frames are
 * brought into step with the stream, decoded into the loop's values and stored. The X.41 and 45.43
 * pass also keeps a gap between sends, waits for the ready frame and reads the console buttons;
 * the PC1 pass does none of this.
 */
#include "Ergolink/devices/computrainer/computrainer_machine.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"
#include "platform/serial/port_handles.h"

#include <mutex>

namespace ergolink {

// Starts flat, so that the command table sent before the first grade has a load
// frame the machine can read.
ComputrainerLoad g_ComputrainerLoad = kComputrainerNeutralLoad;

namespace {

constexpr uint32_t kMinSendGapMs = 70;
constexpr uint32_t kSplitPauseMs = 15;
// Bounds a receiving pass, so a steady stream of frames cannot keep the commands from going out.
constexpr int kFramesPerPass = 3;
constexpr uint32_t kButtonWindowMs = 1000;

mv2::Clock& clock() { return libraryClock(); }

// Copies all four bytes under one lock, so a check byte cannot go out with the value of another
// grade.
ComputrainerLoad currentLoad() {
    std::lock_guard lock(g_csLoad);
    return g_ComputrainerLoad;
}

std::array<ComputrainerFrame, 8> commandTable(int code) {
    const ComStuff& c = g_ComStuff;
    return ComputrainerCommandTable(code, currentLoad(), c.nWeightLb, c.nTargetHigh, c.nTargetLow);
}

bool readFrame(ComputrainerFrame& f) { return ReadPort(f.data(), 7) == 7; }

// False means the port ran dry before a valid frame stood in f; the callers then give up reading
// for this pass.
bool resynchronise(int code, ComputrainerFrame& f) {
    return ResynchroniseComputrainerFrame(code, f, [](uint8_t& b) { return ReadPort(&b, 1) == 1; });
}

// Presence comes first because decoding depends on both flags. The values start from the loop's
// current ones, since a frame carries only some of them and the rest must keep their last reading.
void decode(GenericLoop& loop, const ComputrainerFrame& f) {
    ComStuff& c = g_ComStuff;
    ApplyComputrainerSensorPresence(f, c.bHasCadence, c.bHasHR);
    ComputrainerValues v{loop.speed, loop.cadence, loop.heartRate, loop.watts};
    DecodeComputrainerFrame(loop.code, f, c.bHasCadence, c.bHasHR, c.nExtHRDevice != 0, v);
    loop.speed = v.speed;
    loop.cadence = v.cadence;
    loop.heartRate = v.heartRate;
    loop.watts = v.watts;
}

void store(const GenericLoop& loop) {
    StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
}

// The ready frame, then the console buttons through a window that holds each press
// for at least one window length. False when the frame ends this pass's reading.
bool takeReadyAndButtons(GenericLoop& loop, const ComputrainerFrame& f) {
    ComStuff& c = g_ComStuff;
    // Until a frame of class 1 arrives, no frame counts as a button; the same class later means
    // button 4. Returning true still lets the frame be decoded.
    if (!loop.machineReady) {
        if (f[3] == 1) {
            HLDXSetButton(4, 0);
            loop.machineReady = true;
            c.bOKToStartCountdown = true;
        }
        return true;
    }
    if (!loop.buttonWindowOpen) {
        ++c.nButtonTimer;
        // Time is estimated as frames counted times the elapsed time of a pass: at 50 ms the
        // window opens on the 21st frame, as 20 times 50 is not above 1000.
        if (c.nButtonTimer * c.dwElapsedMs > kButtonWindowMs) {
            c.nButtonTimer = 0;
            loop.buttonWindowOpen = true;
        }
    }
    // With fixed watts set, presses are taken even while the window is closed.
    if (!loop.buttonWindowOpen && c.nFixedWatts == 0) return true;
    if (f[3] == 0 && f[6] == 0xC4) {
        // This button reports 1 and 2 in turn.
        loop.buttonWindowOpen = false;
        c.bButtonToggle = !c.bButtonToggle;
        HLDXSetButton(c.bButtonToggle ? 2 : 1, 0);
        return false;
    }
    const int code = f[3] == 2 ? 16 : f[3] == 8 ? 8 : f[3] == 1 ? 4 : 0;
    if (code) {
        // Any other button resets the turn, so the next press of the alternating button reports 2
        // again.
        c.bButtonToggle = false;
        loop.buttonWindowOpen = false;
        HLDXSetButton(uint8_t(code), 0);
    }
    // An open window without a press reports 0, which ends the press reported before it.
    if (loop.buttonWindowOpen) HLDXSetButton(0, 0);
    return true;
}

void sendX41(GenericLoop& loop) {
    // Before the first frame from the machine the load stays at the neutral one set by the start.
    if (loop.frameCount > 0) HLDXSetLoad();
    const uint32_t now = clock().milliseconds();
    if (now - loop.lastSendMs > kMinSendGapMs) {
        const auto table = commandTable(loop.code);
        // Neither lastSendMs nor rotation moves here, so the gap does not hold back the next table
        // and the rotation later begins at the first frame.
        if (loop.frameCount == 0) {
            // Until the machine answers, the whole table goes out on every send turn.
            WritePort(table.data(), int(sizeof table));
        } else {
            // rotation is a byte offset from 0 to 49 in steps of 7: 21 picks frame 3, and 49 wraps
            // to 0. The load is one frame of eight, so a new grade can wait up to eight sends.
            const ComputrainerFrame& f = table[size_t(loop.rotation / 7)];
            WritePort(f.data(), 4);
            clock().sleepMs(kSplitPauseMs);
            WritePort(f.data() + 4, 3);
            loop.lastSendMs = now;
            loop.rotation = (loop.rotation + 7) % 56;
        }
    }
    // The turn passes on even when the gap was too short to send, so that waiting time is used for
    // reading.
    loop.sendTurn = false;
}

void receiveX41(GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    ComputrainerFrame f{};
    bool got = readFrame(f);
    for (int i = 0; i < kFramesPerPass && got; ++i) {
        if (!resynchronise(loop.code, f)) break;
        ++loop.frameCount;
        // A press of the alternating button ends the pass here, before its frame is decoded or
        // stored.
        if (c.bCourseLoaded && !takeReadyAndButtons(loop, f)) break;
        decode(loop, f);
        if (loop.machineReady) store(loop);
        // No read after the last round, because a fourth frame would be taken from the port and
        // lost.
        if (i + 1 < kFramesPerPass) got = readFrame(f);
    }
    // Set even when nothing came, so the commands keep going out to a silent machine.
    loop.sendTurn = true;
}

void passX41(GenericLoop& loop) {
    if (loop.sendTurn)
        sendX41(loop);
    else
        receiveX41(loop);
}

void passPC1(GenericLoop& loop) {
    if (loop.sendTurn) {
        // No minimum gap: one frame every send turn.
        HLDXSetLoad();
        const auto table = commandTable(kComputrainerPC1);
        WritePort(table[size_t(loop.rotation / 7)].data(), 7);
        loop.rotation = (loop.rotation + 7) % 56;
        loop.sendTurn = false;
        return;
    }
    ComputrainerFrame f{};
    bool got = readFrame(f);
    for (int i = 0; i < kFramesPerPass && got; ++i) {
        if (!resynchronise(kComputrainerPC1, f)) break;
        ++loop.frameCount;
        decode(loop, f);
        // Stored from the first valid frame on, as this pass waits for no ready frame.
        store(loop);
        if (i + 1 < kFramesPerPass) got = readFrame(f);
    }
    loop.sendTurn = true;
}

int startMachine(int code) {
    auto* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    mv2::serial::LineSettings line;
    // Reading the line settings only proves that the port answers; the settings themselves are not
    // used. The start returns 0 on failure and 1 on success.
    if (!port || port->getLineSettings(line) != 0) return 0;
    {
        // Keeps the last grade of an earlier run from being the first load of this one.
        std::lock_guard lock(g_csLoad);
        g_ComputrainerLoad = kComputrainerNeutralLoad;
    }
    clock().sleepMs(1000);
    if (code == kComputrainerPC1) {
        port->setDtr(true);
        const bool capture = g_bTesting;
        g_bTesting = false;
        static const char kGreeting[] = "RacerMate";
        // Nine characters, without the terminating zero.
        WritePort(kGreeting, 9);
        clock().sleepMs(100);
        uint8_t answer[6];
        ReadPort(answer, 6);  // its content tells us nothing we use
        clock().sleepMs(1200);
        g_bTesting = capture;
    } else {
        port->setRts(false);
        clock().sleepMs(20);
        port->setRts(true);
    }
    // Drops what arrived during the start, so the loop does not begin on leftovers of it.
    PurgePort();
    return 1;
}

// Codes 5 and 48 share this machine, so the code comes from the selected device and not from a
// constant.
int startX41() { return startMachine(g_ComStuff.nDeviceType); }
int startPC1() { return startMachine(kComputrainerPC1); }

void setLoad() {
    // The grade is read, and its lock left, before the load lock is taken.
    const float grade = HLDXGetGradeValue(0);
    const ComputrainerLoad load = ComputrainerLoadBytes(g_ComStuff.nDeviceType, grade);
    std::lock_guard lock(g_csLoad);
    g_ComputrainerLoad = load;
}

}  // namespace

const InlineMachine kComputrainerX41Machine = [] {
    InlineMachine m;
    m.name = "Computrainer";
    m.start = startX41;
    m.pass = passX41;
    m.setLoad = setLoad;
    m.loopSetsCountdown = true;  // at the machine's ready frame
    return m;
}();

// Leaves loopSetsCountdown at its default, since passPC1 does not set bOKToStartCountdown.
const InlineMachine kComputrainerPC1Machine = [] {
    InlineMachine m;
    m.name = "Computrainer PC1";
    m.start = startPC1;
    m.pass = passPC1;
    m.setLoad = setLoad;
    return m;
}();

}  // namespace ergolink
