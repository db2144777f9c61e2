#pragma once

#include "platform/scene/anim_clip.h"
#include "platform/scene/clump.h"
#include "platform/scene/uv_anim.h"

#include <memory>
#include <vector>

namespace mv2::coursegen {

// Number of clips each model gets: one per animation the rider code plays.
constexpr int kAnimationClips = 12;

// A road bike: a frame with the frame and fork, two wheels on frames named as
// the rider code finds them ("Wheel Front Left", "Wheel Rear Left") and a water
// bottle ("Waterbottle"); the crank is a bone that the clips turn. `baseTexture`
// names the texture that rider colours replace.
std::unique_ptr<scene::Clump> roadBike(const std::string& baseTexture);
// The bike's collision shape: one box around it.
std::unique_ptr<scene::Clump> roadBikeCollision();
// A roadside prop: one textured box of half-sizes `half`, standing on its frame.
std::unique_ptr<scene::Clump> boxProp(const std::string& texture, scene::V3d half);
// Clip n of the bike: the crank turning at a pace that grows with n.
std::shared_ptr<scene::AnimClip> roadBikeClip(int n);
// The wheel-spoke animation the bike's wheel materials name.
std::shared_ptr<scene::UVAnimDictionary> roadBikeUVAnims();

// The road bike's rider: a skinned body (rider_bodies.h) seated on the saddle, and
// its pedalling clip n.
std::unique_ptr<scene::Clump> rider(const std::string& texture);
std::shared_ptr<scene::AnimClip> riderClip(int n);

}  // namespace mv2::coursegen
