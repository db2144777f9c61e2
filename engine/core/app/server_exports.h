#pragma once

#include "platform/base/export.h"

#include <cstdint>

// What the main program's dedicated-server windows need of the engine beyond the
// multiplayer functions: recorded rides (the engine's EIHistory) behind an opaque
// handle, the check whether a player's address is the host's own (a rider that
// exists only on the server) and the writer of the LAN server's stored choices.

// A new, empty recording; null when none can be made.
MV2_EXPORT void* MV2KT_HistoryCreate();
MV2_EXPORT void MV2KT_HistoryDestroy(void* history);
// As EIHistory::Load and EIHistory::Save; 0 for a null handle or name.
MV2_EXPORT int MV2KT_HistoryLoad(void* history, const char* path);
MV2_EXPORT int MV2KT_HistorySave(void* history, const char* path, float distanceFeet, float totalSeconds,
                                 int32_t freeSteering);
// A sample of a rider that is seen only by its speed: the placement is the identity.
MV2_EXPORT int MV2KT_HistoryAddSample(void* history, float speed, float seconds);
// Playback from the recording's start.
MV2_EXPORT void MV2KT_HistoryRewind(void* history);
// The recorded speed (mph) and heart rate and cadence at a race time; the two
// integers are written only when playback reached a new sample. 1 when the time
// lies within the recording.
MV2_EXPORT int MV2KT_HistoryStateAtTime(void* history, float seconds, float* speed, int32_t* heartRate,
                                        int32_t* cadence);

// True when the address (network order) and port are the host peer's own.
MV2_EXPORT bool MV2KT_IsServerAddress(uint32_t address, uint16_t port);

// Writes the LAN server's last course, start, race distance and ghost textures of
// the global record to the settings (distances as doubles of the value x 100).
// False without an engine object or when the settings cannot be written.
MV2_EXPORT bool MV2KT_WriteLANServerSettings();
