#pragma once

// What every CSAFE polling loop does on each pass: the pass time stamps, the
// external steering and heart rate, the poll F1 AA AA F2, and the collection
// of reply bytes into whole frames.

#include "Ergolink/devices/csafe/csafe_frame.h"

#include <cstdint>
#include <optional>

namespace ergolink {

struct CsafeLoopFrame {
    CsafeLoopFrame();

    bool request = true;  // the next pass polls
    float speed = 0;
    int cadence = 0;
    int heartRate = 0;
    int watts = 0;
    int gear = 1;
    int turn = 0;
    uint32_t lastReplyMs = 0;
    int misses = 0;
    int passes = 0;
    int lastReadCount = 0;  // bytes the last read brought
    csafe::ReplyReader reader;

    // Counter, time stamps, steering (re-storing the values when an external
    // steering device turns the rider) and the external heart rate.
    void beginPass();
    // Clears both directions and sends the poll; the request is answered.
    void sendPoll();
    // A request pass: sends the poll and sleeps. True when this pass was one.
    bool pollIfRequested();
    // Reads what came (up to 40 bytes); any bytes ask for the next poll and
    // re-stamp the pass. Returns the newest whole, valid reply, valid until
    // the next read.
    std::optional<csafe::Reply> readReply();
    // A valid reply came: the watchdog starts over.
    void replied();
    void store() const;
    // Stores zeros for every value.
    void zero();
    void sleep() const;
    // Leaves the loop: running cleared, loop-stopped set.
    void end() const;
};

// The restart of a CSAFE machine that left InUse or fell silent: `byButton`
// 2, zeros stored, the full start run again; `byButton` 4 once it is back.
void restartCsafeMachine(CsafeLoopFrame& loop);

}  // namespace ergolink
