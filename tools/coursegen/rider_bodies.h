#pragma once

#include "platform/scene/anim_clip.h"
#include "platform/scene/clump.h"

#include <memory>
#include <string>

namespace mv2::coursegen {

// How a body moves in its clips.
enum class BodyMotion { Cycling, Running, Paddling, Driving };

// A skinned rider of 21 bones in depth-first order: the pelvis, two legs of three
// bones, a spine of three, two arms of four (the right hand takes the bottle: its
// node id carries 1 000 000), the neck of two and the head, at skeleton index 20.
// Node ids carry the bone and parent numbers (bone x 1000 + parent); bones on the
// pelvis have parent number 0. The pelvis stands `pelvisHeight` above the model's
// origin and `pelvisBack` behind it (a cyclist sits over the rear wheel); `scale`
// shrinks a child.
struct BodyShape {
    float pelvisHeight = 2.2f;
    float pelvisBack = 0;
    float scale = 1;
};
std::unique_ptr<scene::Clump> riderBody(const std::string& texture, const BodyShape& shape);
// Clip n (1-based) of such a body: the limbs swing by the motion, faster for higher
// clips. Its tracks keep the body's bind offsets.
std::shared_ptr<scene::AnimClip> riderBodyClip(BodyMotion motion, const BodyShape& shape, int n);

inline constexpr int kBodyBones = 21;
inline constexpr int kHeadBoneIndex = 20;
inline constexpr int kHandGripBoneIndex = 17;

}  // namespace mv2::coursegen
