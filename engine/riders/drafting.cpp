#include "engine/riders/drafting.h"

#include <algorithm>

namespace mv2::riders {

namespace {
constexpr float kNearestGap = 1;      // ft
constexpr float kCloseGap = 5;        // ft: closer than this the wheel ahead shelters less
constexpr float kReachCap = 20;       // mph: the shelter's shape stops growing with speed here
constexpr float kFullShelter = 0.5f;  // below this the factor falls off more steeply
}  // namespace

float DraftFactorAt(float gap, float speed) {
    if (!(gap >= kNearestGap && gap < speed) || !(speed > kLowestDraftingSpeed)) return 0;
    const float s = gap < kCloseGap ? 10 - 2 * gap : gap - 8;
    const float reach = std::min(speed, kReachCap);
    const float r = 1 - s / (reach - 5);
    float w = r * r;
    if (w < kFullShelter) w -= (kFullShelter - w) * 1.5f;
    return std::clamp(w, 0.0f, 1.0f);
}

}  // namespace mv2::riders
