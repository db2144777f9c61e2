#pragma once

namespace mv2::online {

constexpr int KeyNameCount = 254;
constexpr int FirstGameKeyId = 50;

// Key names by key id, shared by query and reporting and server browsing. Id 0 is
// the empty name, 1..32 are the fixed names, 50..253 the game's own keys once
// registered; every other entry is null. Registered names are not copied.
extern const char* KeyNameTable[KeyNameCount];

// Stores the name of a game key (ids 50..253); any other id is refused and logged.
void qr2_register_keyA(int keyId, const char* name);

// 1 when the name is exactly (with case) the name of key 31 ("country") or 32 ("region").
int IsCountryOrRegionKey(const char* keyName);

}  // namespace mv2::online
