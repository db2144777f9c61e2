#pragma once

namespace mv2::registry {
class Store;
}

namespace mv2::online {

// The machine id: 16 characters, kept in the registry (current user,
// "Software\GameSpy\GameSpy 3D\Registration", value "Crypt") in a dashed form of
// four groups of four. It is read afresh on every call; a missing or malformed
// value is replaced by a new one. The result points into one static buffer.
// The game name is accepted for the hook's sake and ignored.
const char* OnlineUniqueId(const char* gameName);

// Fills out (20 characters) with a new id in the dashed form and a NUL, drawn
// from the minimal-standard generator after seeding it from the clocks.
void OnlineMakeDashedId(char* out);

// Usage tracking asks for the id through this pointer (set to OnlineUniqueId).
using UniqueIdFunction = const char* (*)(const char* gameName);
extern UniqueIdFunction UniqueIdHook;

// The registry the id is kept in; null restores the process-wide store.
void OnlineSetMachineIdStore(registry::Store* store);

}  // namespace mv2::online
