#pragma once

// The two operations through which every device module publishes its readings.
// A value below its sentinel (-1 for speed, cadence, heart rate, watts and
// gear; -9999 for the turn) is not measured: the record keeps the previous one.

namespace ergolink {

inline constexpr int kTurnNotMeasured = -9999;

// Stores into the main record under g_csStats and sets its new-data flag.
void StoreStats(float speed, int cadence, int heartRate, int watts, int turn, int gear);
// Bike 0 is StoreStats; bikes 1..31 store into that entry of the hub table.
// Any other index is refused.
void StoreMultiStats(int bike, float speed, int cadence, int heartRate, int watts, int turn, int gear);

// Copies the beat-interval analysis outputs into the record (under g_csStats,
// so that the host never reads a half-written set).
void StoreFirstBeatData(const int values[7]);

// Empties the four sample rings (-1, -1.0).
void clearSampleRings();

// Pushes a sample into a ring: empty entries take the sample first, then the
// ring shifts toward the oldest entry and the sample goes last.
void pushSample(int (&ring)[10], int sample);
void pushSample(float (&ring)[10], float sample);

}  // namespace ergolink
