#pragma once

#include "engine/world/ei2d.h"
#include "engine/world/hud_frame.h"
#include "platform/gpu/camera.h"

// What the engine's end of a frame calls for the rider panels, from the frame's view
// of the riders (the heads-up display itself is EI2D::DrawHud).

// The profile markers: the own rider, every other rider from the last slot down (on
// an interval course only those in the own rider's phase), then the own rider again.
void DrawProfileMarkers(EI2D& layer, const EIHudFrame& frame);
// The rider tags over the render camera's view, in slot order, with the names and
// speeds the personal settings ask for.
void DrawRiderTags(EI2D& layer, const mv2::gpu::Camera& renderCamera, const EIHudFrame& frame);

// Whether the player row of that slot holds the host machine's network address: on a
// client the address of the host it is connected to, on the host its own. False
// without a multiplayer session, for a slot outside the table and for an empty row.
bool IsHostPlayerSlot(int slot);
