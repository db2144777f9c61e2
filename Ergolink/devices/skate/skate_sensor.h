#pragma once

// The skate stride sensor (type 118, "RA Sports Skate"): the skating trainer's
// two feet reach the computer as key events of the host's window, which the
// host forwards through ComStuffSetKeyDownEvent. The module learns the two
// events the feet make (event A shows as byButton 240, event B as 241) and
// turns the time between alternating strides into speed and stride cadence.
// It opens no port. Source unit "Skate".

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <optional>

namespace ergolink {

inline constexpr int kSkateCode = 118;
inline constexpr uint8_t kSkateStrideA = 240;
inline constexpr uint8_t kSkateStrideB = 241;

// Classifies a key event of the host's window (host's thread).
void SkateKeyDown(int key, int down);
int SkateOpen();
int SkateTest(int open);
int SkateStart();
void SkateLoop();

// The strides seen by the loop: the time between two alternating strides
// gives the speed (smoothed over three strides) and the cadence.
class SkateStrides {
public:
    struct Values {
        float speed = 0;
        int cadence = 0;
        int gear = 0;  // the stride mark: 998 for event A, 999 for event B
    };
    explicit SkateStrides(uint32_t startMs) : lastMs_(startMs) {}
    // A pass at `now` with the button the keys left: the values of a new
    // stride, or nullopt. A stride in the same millisecond as the last has no
    // time to divide by and gives no values.
    std::optional<Values> pass(uint32_t now, uint8_t button, uint32_t noDataMs);
    // Whether the last stride is longer ago than the silence time.
    bool quiet(uint32_t now, uint32_t noDataMs) const { return now - lastMs_ > noDataMs; }

private:
    uint8_t lastButton_ = 0;
    uint32_t lastMs_;
    float history_[3] = {};
    int filled_ = 0;
};

extern const DeviceModule kSkateModule;  // 118

}  // namespace ergolink
