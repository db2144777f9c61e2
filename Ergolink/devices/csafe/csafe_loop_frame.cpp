/*
 * Holds the steps of a polling pass and the live values they update. A loop calls beginPass first,
 * then pollIfRequested; only a pass that did not poll goes on to readReply, and bytes arriving
 * there request the next poll. The time stamps live in g_ComStuff, and replied copies the one
 * readReply has just set, so it must follow it.
 */
#include "Ergolink/devices/csafe/csafe_loop_frame.h"

#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/csafe/csafe_module.h"

namespace ergolink {

using namespace csafe;

namespace {
constexpr int kMaxPasses = 65000;
constexpr int kReadChunk = 40;
}  // namespace

CsafeLoopFrame::CsafeLoopFrame() {
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = libraryClock().milliseconds();
    // The machine has just answered the start; silence is counted from here.
    lastReplyMs = g_ComStuff.dwNow;
}

void CsafeLoopFrame::beginPass() {
    if (++passes > kMaxPasses) passes = 1;
    turn = ergolink::beginPass(heartRate);
    if (g_ComStuff.nExtSteeringDevice != 0 && g_ComStuff.bSteering) store();
}

void CsafeLoopFrame::sendPoll() {
    request = false;
    // Purge before sending, since a purge afterwards could drop the poll itself.
    PurgePort();
    csafeSend(shortCommand(kGetUploadData));
}

bool CsafeLoopFrame::pollIfRequested() {
    if (!request) return false;
    sendPoll();
    sleep();
    return true;
}

std::optional<Reply> CsafeLoopFrame::readReply() {
    uint8_t chunk[kReadChunk];
    const int n = ReadPort(chunk, kReadChunk);
    lastReadCount = n;
    // Nothing read leaves request as it was; during silence the loops' watchdog raises it again.
    if (n <= 0) return std::nullopt;
    request = true;
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = libraryClock().milliseconds();
    return reader.feed({chunk, static_cast<size_t>(n)});
}

void CsafeLoopFrame::replied() {
    lastReplyMs = g_ComStuff.dwNow;
    misses = 0;
}

void CsafeLoopFrame::store() const { StoreStats(speed, cadence, heartRate, watts, turn, gear); }

void CsafeLoopFrame::zero() {
    speed = 0;
    cadence = 0;
    heartRate = 0;
    watts = 0;
    // Gear is stored as 0 too, but the gear member keeps its value for the next store.
    StoreStats(0, 0, 0, 0, 0, 0);
}

void CsafeLoopFrame::sleep() const { libraryClock().sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs)); }

void CsafeLoopFrame::end() const {
    g_ComStuff.bRunning = false;
    g_bLoopStopped = true;
}

}  // namespace ergolink
