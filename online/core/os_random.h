#pragma once

#include <cstddef>
#include <cstdint>

namespace mv2::online {

// Unpredictable bytes from the operating system (getrandom), for everything a
// peer must not guess: cookies, challenges, padding. 0 on success, -1 when the
// system gave none (the buffer content is then unspecified).
int OnlineSecureRandom(void* buffer, size_t length);
int OnlineSecureRandomU32(uint32_t* out);

// The source behind OnlineSecureRandom, replaceable so that a test can make a
// protocol's random values repeatable. Null restores the system source.
using OnlineRandomSource = int (*)(void* buffer, size_t length);
void OnlineSetSecureRandomSource(OnlineRandomSource source);

}  // namespace mv2::online
