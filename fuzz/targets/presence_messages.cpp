// Messages of the presence connection manager to a signed-in session: buddy lists,
// statuses, buddy messages, profile replies, server errors. The input is split at
// each "\final\" into messages; the queued callbacks are delivered at the end.
#include "fuzz/fuzz_target.h"
#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/presence/presence_session.h"

#include <string>

namespace {

using namespace mv2::online;

// Runs its body once per process, since the settings it makes are global and stay in force for
// later inputs.
void serviceUp() {
    static bool done = false;
    if (done) return;
    done = true;
    SetHostResolver([](const char*) { return uint32_t(0xFFFFFFFF); });
    OnlineEndpoints e = OnlineDefaultEndpoints();
    e.availabilityHost = "nowhere.invalid";
    OnlineSetEndpoints(e);
    AvailabilityCheckStart("mv2ktrow");
    AvailabilityCheckPoll();
}

// Every event slot reads what it is given.
void touch(PresenceHandle, void* data, void*) {
    // The volatile read can't be optimised away, so the first byte of the event's data is really
    // loaded. data must not be null.
    volatile char first = *static_cast<char*>(data);
    (void)first;
}

// Takes the place of touch in the buddy status slot. It passes the event's index back to the
// session, so the index is used for a lookup and not merely read; the null argument asks for the
// status without the peer signature.
void noPeerSignature(PresenceHandle handle, void* data, void* user) {
    touch(handle, data, user);
    PresenceCopyBuddyStatus(handle, static_cast<PresenceBuddyStatusArg*>(data)->index, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    serviceUp();
    // The cache file is emptied before each session is made, so no profile from an earlier run
    // affects this one.
    PresenceSetCacheFile(mv2::fuzz::writeScratchFile("none.info", {}).c_str());
    PresenceSession* session = nullptr;
    if (PresenceCreateSession(&session, 12350, 1, 0) != PresenceNoError) return 0;
    for (int slot = 0; slot < PresenceSlotCount; ++slot)
        PresenceSetHandler(&session, slot, slot == PresenceSlotBuddyStatus ? &noPeerSignature : &touch, nullptr);
    // The signed-in state is set by hand, with no login or connection behind it. The loop below
    // runs only while it holds.
    session->linkState = PresenceLoggedIn;
    session->profileId = 100;
    // A profile request the replies may answer (id 2).
    PresenceAddOperation(session, PresenceInfoOperation, nullptr, nullptr, 0, &touch, nullptr);
    const std::string text = mv2::fuzz::textOf(data, size);
    // The state is checked again before each message, because handling one may end the sign-in;
    // the rest of the input is then dropped.
    for (size_t at = 0; at < text.size() && session->linkState == PresenceLoggedIn;) {
        size_t end = text.find(PresenceEndMarker, at);
        // A tail without a marker is still handled as a message. For "ab\final\cd", 11 characters
        // long, the first pass hands over "ab" and moves to 9; the second hands over "cd" and
        // moves to 18, past the end, which stops the loop.
        if (end == std::string::npos) end = text.size();
        PresenceHandleServerMessage(session, text.substr(at, end - at).c_str());
        at = end + PresenceEndMarkerLength;
    }
    // The loop only queues callbacks, so the handlers set above must stay valid until this call
    // returns.
    PresenceDestroySession(&session);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // Seeds with several messages rely on their order: buddies 201 and 202 are listed before
    // messages from 202 and 201 arrive. The profile reply carries id 2 to match the operation
    // added above.
    return {
        bytesOf("\\bdy\\3\\list\\201,202,203\\final\\\\blk\\1\\list\\666\\final\\"),
        bytesOf("\\bdy\\2\\list\\201,202\\final\\\\bm\\100\\f\\202\\msg\\|s|4|ss|Rowing|ls|Lake|ip|2130706433|p|6500"
                "\\final\\\\bm\\6\\f\\201\\final\\"),
        bytesOf("\\bm\\1\\f\\200\\date\\1700000000\\msg\\hello\\final\\\\bm\\5\\f\\200\\msg\\short\\final\\"),
        bytesOf("\\bm\\2\\f\\300\\msg\\Row with me|signed|0123456789abcdef0123456789abcdef\\final\\"),
        bytesOf("\\bm\\101\\f\\300\\msg\\|p|12350|l|Lake Course\\final\\\\bm\\4\\f\\300\\final\\"),
        bytesOf(
            "\\bdy\\1\\list\\300\\final\\\\bsi\\\\profile\\300\\state\\3\\bip\\2130706433\\bport\\6510\\hostip\\0"
            "\\hprivip\\0\\qport\\0\\hport\\0\\sessflags\\0\\rstatus\\Racing\\gameType\\row\\gameVnt\\\\gameMn\\Lake"
            "\\product\\12350\\qmodeflags\\0\\final\\"),
        bytesOf("\\pi\\\\profileid\\300\\nick\\Sculler\\firstname\\Sam\\birthday\\235341782\\sex\\1\\lon\\1.5"
                "\\sig\\0123456789abcdef0123456789abcdef\\id\\2\\final\\"),
        bytesOf("\\error\\\\err\\1\\errmsg\\Slow "
                "down.\\final\\\\lt\\ticket\\final\\\\rar\\\\nsid\\2\\partnerid\\3\\final\\"),
    };
}
