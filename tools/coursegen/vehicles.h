#pragma once

#include "platform/scene/anim_clip.h"
#include "platform/scene/clump.h"

#include <memory>
#include <string>

namespace mv2::coursegen {

// The vehicles of the sports other than cycling, and the first-person handlebars.
// Each stands on its frame's origin, heading along +z, with an animation hierarchy
// on a root bone below its frame that its clips play.

enum class BoatKind { Kayak, RowingShell, SurfSki };
// A hull with the paddle (or the oars) on a bone that the clips sweep.
std::unique_ptr<scene::Clump> boat(BoatKind kind, const std::string& baseTexture);
std::shared_ptr<scene::AnimClip> boatClip(int n);

// A four-wheeled pedal car: its wheels and steering wheel on frames named as the
// rider code finds them, the pedals on a bone that the clips turn.
std::unique_ptr<scene::Clump> pedalCar(const std::string& baseTexture);
std::shared_ptr<scene::AnimClip> pedalCarClip(int n);

// A road bike's bars as the rider sees them, the hands on a bone that the clips move.
std::unique_ptr<scene::Clump> roadHandlebars();
std::shared_ptr<scene::AnimClip> roadHandlebarsClip(int n);

// The collision model of a vehicle: one box of half-sizes `half` standing on the origin.
std::unique_ptr<scene::Clump> vehicleCollision(scene::V3d half);

}  // namespace mv2::coursegen
