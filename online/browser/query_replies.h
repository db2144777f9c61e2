#pragma once

#include "online/browser/server_rec.h"

#include <cstddef>
#include <cstdint>

namespace mv2::online::query {

// Readers of query reply bodies. Each stores what it reads into the server; a body
// that ends early, or a text that is not terminated inside it, stops the reading
// with what was stored so far. Values of "country" and "region" are never stored.

// One value per requested key, in order.
void storeShortReply(ServerRec* server, const uint8_t* body, size_t length, const uint8_t* keys, int keyCount);
// Server pairs, then the player and team tables.
void storeWholeReply(ServerRec* server, const uint8_t* body, size_t length);
// One packet of a split reply (the body after "splitnum" and its NUL). Marks the
// packet in the server's split mask; false when the packet number is out of range
// and the packet was ignored.
bool storeSplitPacket(ServerRec* server, const uint8_t* body, size_t length);
constexpr uint8_t SplitComplete = 0xFF;
// A reply of the text protocol; true when it holds "\final\" (the reply is complete).
bool storeTextReply(ServerRec* server, const char* text, size_t length);

}  // namespace mv2::online::query
