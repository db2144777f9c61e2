#pragma once

// The Woodway Curve treadmill (type 120): a non-motorised curved belt whose
// console, once woken by four one-byte commands, streams 16-byte records
// (0x1A 0x00, the speed value at bytes 5-7, the heart rate at byte 15) on a
// serial port. It takes no load. The records are read by their frame start, so
// a byte lost on the line costs only the record it was in. Source unit "Woodway".

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <optional>

namespace ergolink {

inline constexpr int kWoodwayCode = 120;
inline constexpr int kWoodwayRecordSize = 16;

int WoodwayOpen();
// The open's result with the flag set (there is no exchange), else 0.
int WoodwayTest(int open);
int WoodwayStart();
void WoodwayLoop();
void WoodwayClose();
// Wakes the console: "D", "6" and a line feed, each answered with two bytes,
// then "8"; true when the third step was answered and "8" sent.
bool WoodwayStartStream();

struct WoodwayRecord {
    float speedMph = 0;
    int heartRate = 0;
};
// A record's values; nullopt unless it has its 16 bytes and starts with 0x1A 0x00.
std::optional<WoodwayRecord> woodwayRecord(const uint8_t* bytes, int count);

// Cuts records out of the stream by their frame start. A candidate (0x1A 0x00
// and fourteen more bytes) counts once the byte after it is the next frame
// start or nothing has come after it yet; one followed by anything else was
// cut short by a lost byte and is skipped, and the reading goes on at the next
// frame start. What is held between reads is at most one unfinished record.
class WoodwayReader {
public:
    // Takes the bytes of a read; the newest whole record among them, if any.
    std::optional<WoodwayRecord> feed(const uint8_t* bytes, int count);
    void clear() { held_ = 0; }
    int held() const { return held_; }

private:
    uint8_t buffer_[4 * kWoodwayRecordSize] = {};
    int held_ = 0;
};

extern const DeviceModule kWoodwayModule;  // 120

}  // namespace ergolink
