/*
 * Polls a sensor box with one-byte queries, strictly alternating a send pass and a receive pass.
 * chooseQuery picks the value to ask for from the selector and the g_bCheck flags; receiveAnswer
 * reads the two-byte reply and passes it to takeAnswer, or to noAnswer when it is missing or
 * unreadable. A good answer advances the selector, stores the statistics and ends any period of
 * silence. The progress of the ride is kept in g_korvane, and the raw replies are also copied to
 * the shared check buffers.
 */
#include "Ergolink/devices/peak/korvane_box.h"

#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/raw_steering.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>
#include <cstring>

namespace ergolink {

namespace {

constexpr const char* kKorvaneUnit = "Korvane";
constexpr uint32_t kNoDataMs = 1500;
constexpr uint32_t kCadenceRearmMs = 15300;
constexpr int kSecondByteTries = 10;
constexpr int kSteeringCentre = 128;
constexpr int kMaxZeroReplies = 20000;
constexpr float kSpeedPerStep = 0.57f;

// takeAnswer steps through these by adding one modulo 3, so the values must stay 0, 1 and 2.
enum Selector { kSpeed = 0, kCadence = 1, kSteering = 2 };

struct KorvaneLoop {
    int selector = kSpeed;
    int zeroReplies = 0;
    bool noDataTimer = false;
    uint32_t noDataSinceMs = 0;
    uint32_t cadenceRearmSinceMs = 0;
    MachineNotices notices{kKorvaneUnit, "Korvane sensor box"};
};

// One generic loop runs at a time; its start resets this.
KorvaneLoop g_korvane;

void startLoop() {
    g_korvane = KorvaneLoop{};
    // Left at 0, the first re-arm check would measure from time zero instead of from the start of
    // the loop.
    g_korvane.cadenceRearmSinceMs = g_ComStuff.dwNow;
}

bool isQueryByte(uint8_t byte) {
    return byte == kKorvaneSpeedQuery || byte == kKorvaneCadenceQuery || byte == kKorvaneSteeringQuery;
}

// The query this send turn asks, skipping the values that are not checked.
int chooseQuery() {
    // A reference, so skipping moves the selector itself. With cadence switched off, the queries
    // go speed, steering, speed. With all three switched off the selector ends on steering, which
    // is then still asked.
    int& s = g_korvane.selector;
    if (!g_bCheckSpeed && s == kSpeed) s = kCadence;
    if (!g_bCheckCadence && s == kCadence) s = kSteering;
    if (!g_bCheckSteering && s == kSteering) {
        if (g_bCheckSpeed) {
            s = kSpeed;
        } else if (g_bCheckCadence) {
            s = kCadence;
        }
    }
    return s;
}

void sendQuery(GenericLoop& loop) {
    loop.rxCount = 0;
    const int query = chooseQuery();
    const uint8_t byte = query == kSpeed     ? kKorvaneSpeedQuery
                         : query == kCadence ? kKorvaneCadenceQuery
                                             : kKorvaneSteeringQuery;
    WritePort(&byte, 1);
    // Cleared on sending, not on answering, so a lost cadence query normally waits for the re-arm
    // in receiveAnswer while chooseQuery moves on to another value.
    if (query == kCadence) g_bCheckCadence = false;
    loop.sendTurn = false;
}

void copyCheck(uint8_t (&buffer)[kCheckBufferSize], const uint8_t* bytes, int count) {
    std::memcpy(buffer, bytes, static_cast<size_t>(count));
}

// A first zero leaves the speed alone and each further one takes off 1 mph: from 20.0, three zeros
// give 20, 19, 18. Values 1 to 49 are scaled, so 30 gives 17.1, and clear the count. From 50 up
// the reply changes neither speed nor count.
void takeSpeed(GenericLoop& loop, uint8_t value) {
    KorvaneLoop& k = g_korvane;
    if (value == 0) {
        if (++k.zeroReplies > kMaxZeroReplies) k.zeroReplies = 1;
        // One zero may be a reading between two wheel pulses; from the second on the wheel slows down.
        if (k.zeroReplies >= 2) {
            loop.speed = std::max(0.0f, loop.speed - 1.0f);
            loop.cadence = 0;
        }
    } else if (value < 50) {
        k.zeroReplies = 0;
        loop.speed = value * kSpeedPerStep;
    }
}

// While testing, the raw byte is passed through uncentred. Otherwise the centre is subtracted
// first: 128 becomes 0 and 140 becomes 12 before conversion. With a joystick the turn already in
// the loop is kept.
int steeringTurn(const GenericLoop& loop, uint8_t value) {
    const ComStuff& c = g_ComStuff;
    if (g_bTesting) return value;
    if (!c.bSteering) return 0;
    if (c.bJoystickSteering) return loop.turn;
    g_nTurnRaw = value;
    return turnFromRawSteering(value - kSteeringCentre);
}

void takeAnswer(GenericLoop& loop, const uint8_t* answer) {
    KorvaneLoop& k = g_korvane;
    k.selector = (k.selector + 1) % 3;
    int turn = loop.turn;
    // The value is filed by the query byte echoed in the answer, not by the query last sent. The
    // default case is steering, since receiveAnswer lets only the three query bytes through.
    switch (answer[0]) {
        case kKorvaneSpeedQuery:
            copyCheck(g_BufferSpeed, answer, 2);
            takeSpeed(loop, answer[1]);
            break;
        case kKorvaneCadenceQuery:
            copyCheck(g_BufferCadence, answer, 2);
            loop.cadence = answer[1];
            break;
        default:
            copyCheck(g_BufferSteering, answer, 2);
            turn = steeringTurn(loop, answer[1]);
            break;
    }
    if (g_ComStuff.nExtHRDevice == 0) loop.heartRate = 0;
    loop.watts = 0;
    StoreStats(loop.speed, loop.cadence, loop.heartRate, 0, turn, loop.gear);
    k.noDataTimer = false;
    k.notices.heard();
}

// No answer (or not one that reads): the same query goes out again, and after
// 1.5 s of this the rider stands.
void noAnswer(GenericLoop& loop) {
    KorvaneLoop& k = g_korvane;
    const ComStuff& c = g_ComStuff;
    // The first miss only starts the timer, so a short gap keeps the last values on show. Only an
    // answer stops it, so beyond 1.5 s every further miss stores zeros again.
    if (!k.noDataTimer) {
        k.noDataTimer = true;
        k.noDataSinceMs = c.dwNow;
    }
    const uint32_t silent = c.dwNow - k.noDataSinceMs;
    if (silent <= kNoDataMs) return;
    loop.speed = 0.0f;
    loop.cadence = 0;
    loop.watts = 0;
    if (c.nExtHRDevice == 0) loop.heartRate = 0;
    StoreStats(0.0f, 0, loop.heartRate, 0, 0, 0);
    k.notices.silent(silent);
}

void receiveAnswer(GenericLoop& loop) {
    uint8_t* answer = loop.rx;
    std::memset(loop.rx, 0, sizeof loop.rx);
    int count = ReadPort(answer, 2);
    // A reply caught halfway gets up to ten immediate reads for its second byte, with no pause
    // between them.
    for (int tries = 0; count == 1 && tries < kSecondByteTries; ++tries) count += ReadPort(answer + count, 1);
    loop.rxCount = count;

    if (count == 2 && isQueryByte(answer[0])) {
        takeAnswer(loop, answer);
    } else {
        if (count == 2) {
            g_korvane.notices.refused("an answer to no query: " + describeBytes(answer, 2));
        } else if (count == 1) {
            uint8_t(&check)[kCheckBufferSize] = answer[0] == kKorvaneSteeringQuery  ? g_BufferSteering
                                                : answer[0] == kKorvaneCadenceQuery ? g_BufferCadence
                                                                                    : g_BufferSpeed;
            // Half an answer is still recorded in the check buffer its first byte points to; any
            // byte that is neither the steering nor the cadence query goes to the speed buffer.
            check[0] = answer[0];
        }
        noAnswer(loop);
    }
    g_nNumBytesRead = count;
    KorvaneLoop& k = g_korvane;
    // The period runs from the previous re-arm, not from the last cadence query.
    if (g_ComStuff.dwNow - k.cadenceRearmSinceMs > kCadenceRearmMs) {
        g_bCheckCadence = true;
        k.cadenceRearmSinceMs = g_ComStuff.dwNow;
    }
    // Even an empty read ends the turn, so the box is asked again on the next pass.
    loop.sendTurn = true;
}

void pass(GenericLoop& loop) {
    if (loop.sendTurn) {
        sendQuery(loop);
    } else {
        receiveAnswer(loop);
    }
}

// Asks the box nothing, so success does not show that it is connected; a missing box comes to
// light in noAnswer during the ride.
int handshake() {
    PurgePort();
    return 0;
}

void goodbye() {
    for (int i = 0; i < 3; ++i) {
        if (i > 0) libraryClock().sleepMs(100);
        WritePort(&kKorvaneGoodbye, 1);
    }
}

}  // namespace

const InlineMachine kKorvaneMachine = [] {
    InlineMachine m;
    m.name = "Korvane";
    m.handshake = handshake;
    m.loopStart = startLoop;
    m.pass = pass;
    m.goodbye = goodbye;
    return m;
}();

}  // namespace ergolink
