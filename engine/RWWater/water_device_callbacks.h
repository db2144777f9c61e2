#pragma once

#include "engine/RWWater/water.h"

#include <memory>

// The water's device-release and device-restore callbacks, which the course world
// registers with the rendering device when a course with water loads. They reach the
// course world's water object through the slot the course world points them at while
// a course is loaded (null: no engine or no course world, and the callbacks only say
// that they ran).
void SetWaterCallbackTarget(std::unique_ptr<cWater>* water, mv2::gpu::Device* device);

// The device is lost or released: the water object is destroyed; the next rendered frame
// builds it again from its file.
void WaterReleaseCallback();
// The device was reset: the water object makes its device objects again (the result is
// not used).
void WaterRestoreCallback();
