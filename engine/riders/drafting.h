#pragma once

namespace mv2::riders {

// The drafting factor (0..1) of a rider riding at `speed` mph `gap` ft behind the
// rider ahead: it reaches as far as the speed in mph reads in feet, is strongest
// 4 to 8 ft behind and fades closer in and farther out. 0 outside 1 ft .. the reach.
float DraftFactorAt(float gap, float speed);

// The lowest speed (mph) at which the user drafts at all.
inline constexpr float kLowestDraftingSpeed = 9.3f;

}  // namespace mv2::riders
