/*
 * Fills buffers with random bytes through a replaceable source, which by default loops over
 * getrandom until the request is met.
 */
#include "online/core/os_random.h"

#include <atomic>
#include <cerrno>

#include <sys/random.h>

namespace mv2::online {

namespace {

int systemRandom(void* buffer, size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // May deliver fewer bytes than asked, so the loop advances by what arrived; an interrupted
        // call is simply repeated.
        const ssize_t got = getrandom(out, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        out += got;
        length -= static_cast<size_t>(got);
    }
    return 0;
}

std::atomic<OnlineRandomSource> source{&systemRandom};

}  // namespace

void OnlineSetSecureRandomSource(OnlineRandomSource replacement) { source = replacement ? replacement : &systemRandom; }

int OnlineSecureRandom(void* buffer, size_t length) {
    // A null buffer is accepted only for a length of zero.
    if (!buffer && length > 0) return -1;
    return source.load()(buffer, length);
}

int OnlineSecureRandomU32(uint32_t* out) {
    if (!out) return -1;
    return OnlineSecureRandom(out, sizeof *out);
}

}  // namespace mv2::online
