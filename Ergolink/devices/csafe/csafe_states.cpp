// The CSAFE state commands and the user-ID wait at the console.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/devices/csafe/csafe_module.h"
#include "platform/serial/port_handles.h"

#include <algorithm>

namespace ergolink {

using namespace csafe;

int g_nCsafeState = 0;
int g_nCsafeIdMode = 0;
int g_nCsafeRestart = 0;
int g_nCsafeLastGrade = -1;

namespace {

constexpr int kAttempts = 10;
// Whether a whole reply came since the last resetCsafeAnswered.
bool g_answered = false;

size_t waitingBytes();
void dropStaleReplies();
constexpr uint32_t kReplyWaitMs = 100;

// The state of a reply as the state commands report it: Paused counts as
// InUse; nullopt for a frame that is no reply, or state 4, which is ignored.
std::optional<int> stateOf(const Bytes& frame) {
    const std::optional<Reply> reply = parseReply(frame);
    if (!reply) return std::nullopt;
    int state = reply->state();
    if (state == 4) return std::nullopt;
    if (state == kPaused) state = kInUse;
    return state;
}

// Reads one reply frame: a first read after the wait, then, while the frame is
// incomplete, up to `allowance` more reads 100 ms apart. False when the
// allowance ran out (the caller gives up all attempts).
bool readReply(Bytes& pending, std::optional<Bytes>& frame, int allowance) {
    mv2::Clock& clock = libraryClock();
    uint8_t chunk[kMaxFrame];
    int partial = 0;
    for (;;) {
        // A state reply is 4 bytes; a longer reply already on the line (an
        // upload answer) is taken whole.
        const int n = ReadPort(chunk, static_cast<int>(std::clamp<size_t>(waitingBytes(), 4, sizeof chunk)));
        pending.insert(pending.end(), chunk, chunk + n);
        frame = takeFrame(pending);
        if (frame) {
            g_answered = true;
            return true;
        }
        if (partial++ >= allowance) return false;
        clock.sleepMs(kReplyWaitMs);
    }
}

// Sends a state or status command and waits for a reply that `accept` takes;
// a reply it does not take is followed by `retry`.
template <class Accept>
int exchange(const Bytes& command, const Bytes& retry, Accept accept) {
    // What is still on the line answers an earlier command (a reply that came
    // late); read first, it would pass for the answer to this one.
    dropStaleReplies();
    if (!csafeSend(command)) return kError;
    const int allowance = g_ComStuff.bShowDialogs ? 10 : 5;
    mv2::Clock& clock = libraryClock();
    int result = kError;
    Bytes pending;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        clock.sleepMs(kReplyWaitMs);
        std::optional<Bytes> frame;
        if (!readReply(pending, frame, allowance)) break;
        if (const std::optional<int> state = stateOf(*frame)) result = *state;
        if (accept(result)) return result;
        // No retry after the last attempt: nobody would read its reply.
        if (attempt + 1 < kAttempts) csafeSend(retry);
    }
    return result;
}

void setStatusText(const char* text) { SetComMsg(text); }

size_t waitingBytes() {
    const mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    return port ? port->bytesWaiting() : 0;
}

void dropStaleReplies() {
    if (mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort)) port->purge(false, true);
}

}  // namespace

void resetCsafeAnswered() { g_answered = false; }
bool csafeAnswered() { return g_answered; }

bool csafeSend(const Bytes& frame) {
    return WritePort(frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size());
}

void csafeSendAndSkipReply(const Bytes& frame, uint32_t waitMs, int count) {
    csafeSend(frame);
    libraryClock().sleepMs(waitMs);
    uint8_t reply[32];
    ReadPort(reply, count < 32 ? count : 32);
}

int CSAFEGotoState(int state) {
    const Bytes command = shortCommand(static_cast<uint8_t>(kGetStatus + state));
    return exchange(command, shortCommand(kGetStatus), [state](int result) {
        return result == state || (state == kGoReady - kGetStatus && result == kReady) ||
               (state == kGoFinished - kGetStatus && result == kFinished) || state == 0;
    });
}

int CSAFEGetStatus() {
    const Bytes empty = buildFrame({});
    return exchange(empty, empty, [](int) { return true; });
}

bool CSAFEUserIdFormTick() {
    if (g_nCsafeIdMode == 1) {
        // The console's status, read twice 100 ms apart: a number typed or an
        // exercise begun (HaveID or InUse in the low nibble of its second byte).
        const auto watched = [] {
            libraryClock().sleepMs(kReplyWaitMs);
            uint8_t reply[4] = {};
            return ReadPort(reply, 4) == 4 && ((reply[1] & 0x0F) == kHaveId || (reply[1] & 0x0F) == kInUse);
        };
        dropStaleReplies();
        csafeSend(shortCommand(kGetStatus));
        const bool first = watched();
        const bool second = watched();
        return first || second;
    }
    if (g_nCsafeState == kReady) {
        int status = CSAFEGetStatus();
        if (status != kReady) status = CSAFEGotoState(1);
        return status == kReady;
    }
    if (g_nCsafeState == kIdle) {
        const int status = CSAFEGetStatus();
        if (status == kIdle) return false;
        g_nCsafeState = status;
        return true;
    }
    return false;
}

int CSAFEEnterUserID() {
    setStatusText(g_nCsafeState == kReady ? "Waiting for a response from the exercise equipment..."
                                          : "On the exercise equipment's consol, enter your ID number");
    if (g_nCsafeIdMode == 1) {
        // Watch mode: the console decides; the library only asks.
        PurgePort();
        csafeSend(shortCommand(kGetStatus));
        libraryClock().sleepMs(kReplyWaitMs);
        Bytes pending(8);
        pending.resize(static_cast<size_t>(ReadPort(pending.data(), 4)));
        if (pending.size() < 4) return 2;
        const std::optional<Bytes> frame = takeFrame(pending);
        if (frame) g_answered = true;
        const std::optional<int> state = frame ? stateOf(*frame) : std::nullopt;
        return state && (*state == kHaveId || *state == kInUse) ? 1 : 99;
    }
    if (g_nCsafeState == kReady) {
        int status = CSAFEGetStatus();
        if (status != kReady && status != kInUse) status = CSAFEGotoState(1);
        if (status == kError) return 2;
        if (status == kReady || status == kInUse) {
            g_nCsafeState = status;
            return 1;
        }
        return 99;
    }
    if (g_nCsafeState == kIdle) {
        const int status = CSAFEGetStatus();
        if (status == kIdle) {
            if (CSAFEGotoState(kInUse) == kInUse) {
                g_nCsafeState = kInUse;
                setStatusText("");
                return 1;
            }
            return 99;
        }
        if (status == kHaveId || status == kInUse) {
            g_nCsafeState = status;
            return 1;
        }
        g_nCsafeState = CSAFEGotoState(1);
        return 99;
    }
    return 99;
}

}  // namespace ergolink
