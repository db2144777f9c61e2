// The search manager's reply to a profile search, read from a TCP connection on
// loopback in pieces of a size the first byte sets, then the connection's end. The
// first byte: bits 0-5, the piece size (1 + their value x 16); bit 6, the manager
// resets the connection instead of closing it. A reply that asks for more opens the
// next page's search, whose connection is refused at once.
#include "fuzz/fuzz_target.h"
#include "fuzz/loopback.h"
#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/presence/presence_session.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace mv2;
using namespace mv2::online;

struct SearchManager {
    int listener = fuzz::loopbackListener();
    SearchManager() {
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.searchHost = "127.0.0.1";
        e.searchPort = ntohs(fuzz::boundAddress(listener).sin_port);
        OnlineSetEndpoints(e);
        AvailabilitySetAvailable("mv2ktrow");
    }
    // The connection a search opened, if it came within the wait. On loopback it
    // is waiting as soon as the search has started.
    int accepted(int waitMs) const {
        pollfd p{listener, POLLIN, 0};
        return poll(&p, 1, waitMs) == 1 ? accept(listener, nullptr, nullptr) : -1;
    }
};

// Every match is read as the menus read it.
void matches(PresenceHandle, void* data, void*) {
    const auto* reply = static_cast<const ProfileSearchReply*>(data);
    size_t characters = 0;
    for (int i = 0; i < reply->count; ++i) {
        const ProfileMatch& m = reply->matches[i];
        characters += std::strlen(m.nick) + std::strlen(m.uniqueNick) + std::strlen(m.firstName) +
                      std::strlen(m.lastName) + std::strlen(m.email);
    }
    volatile size_t read = characters;
    (void)read;
}

void errors(PresenceHandle, void* data, void*) {
    volatile size_t read = std::strlen(static_cast<PresenceErrorArg*>(data)->errorText);
    (void)read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SearchManager manager;
    if (size == 0 || manager.listener < 0) return 0;
    PresenceSession* session = nullptr;
    if (PresenceCreateSession(&session, 12350, 1, 0) != PresenceNoError) return 0;
    PresenceSetHandler(&session, PresenceSlotError, &errors, nullptr);
    if (PresenceSearchProfiles(&session, "Sculler", "", "", "", "", 0, 0, &matches, nullptr) == PresenceNoError) {
        const int connection = manager.accepted(1000);
        if (connection >= 0) {
            PresenceProcess(&session, 0);
            const size_t piece = 1 + (data[0] & 0x3F) * 16u;
            for (size_t at = 1; at < size; at += piece) {
                const size_t n = std::min(piece, size - at);
                if (send(connection, data + at, n, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(n)) break;
                PresenceProcess(&session, 0);
            }
            if (data[0] & 0x40) {
                fuzz::closeWithReset(connection);
            } else {
                shutdown(connection, SHUT_WR);
            }
            PresenceProcess(&session, 0);
            // The next page's search, if one started, finds its connection refused.
            for (int next; (next = manager.accepted(0)) >= 0;) {
                fuzz::closeWithReset(next);
                PresenceProcess(&session, 0);
            }
            if (!(data[0] & 0x40)) fuzz::closeWithReset(connection);
        }
    }
    PresenceDestroySession(&session);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    return {
        bytesOf("\x3F\\bsr\\201\\nick\\Sculler\\uniquenick\\sculler1\\namespaceid\\1\\firstname\\Sam\\lastname\\Row"
                "\\email\\sam@example.org\\bsr\\202\\nick\\Sculler2\\bsrdone\\\\more\\0\\final\\"),
        bytesOf("\x01\\bsr\\201\\nick\\Sculler\\bsrdone\\\\more\\1\\final\\"),
        bytesOf("\x3F\\bsrdone\\\\final\\"),
        bytesOf("\x7F\\error\\\\err\\3329\\fatal\\\\errmsg\\Search failed\\final\\"),
        bytesOf("\x05\\bsr\\201\\nick\\Scul"),
    };
}
