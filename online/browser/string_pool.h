#pragma once

#include <cstdint>

namespace mv2::online {

// The string hash of server browsing: h = tolower(c) - h * 1664117991 over the
// text (32-bit, wrapping), taken modulo the bucket count. It also picks the
// master server of a game.
int32_t StringHash(const char* text, int32_t bucketCount);

// One process-wide pool of reference-counted strings for the keys and values of
// every server. Texts compare without letter case, so "Alpha" and "ALPHA" share
// one entry: whichever came first is what every holder reads while it is held.

// The pooled string: an equal entry gains a reference, else a copy is made. Null
// when memory is short (the pool is made on first use).
const char* PoolIntern(const char* text);
// Drops one reference; the last one removes the entry and frees its copy.
void PoolRelease(const char* text);
// Destroys the pool when it holds nothing.
void PoolDropIfEmpty();
// Entries held (for the browser's own checks and tests).
int32_t PoolCount();

}  // namespace mv2::online
