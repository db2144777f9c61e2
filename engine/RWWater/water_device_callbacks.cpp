/*
 * Passes device loss and reset on to the water through one file-wide target, which points at the
 * owner's slot rather than at the water itself, so a rebuilt object is found without setting the
 * target again.
 */
#include "engine/RWWater/water_device_callbacks.h"

#include "engine/RWWater/water_report.h"

namespace {

struct CallbackTarget {
    std::unique_ptr<cWater>* water = nullptr;
    mv2::gpu::Device* device = nullptr;
};
CallbackTarget target;

}  // namespace

void SetWaterCallbackTarget(std::unique_ptr<cWater>* water, mv2::gpu::Device* device) { target = {water, device}; }

void WaterReleaseCallback() {
    mv2::water::WaterDebugText("entering WaterReleaseCallback\n");
    if (!target.water) return;
    mv2::water::WaterDebugText("WaterReleaseCallback: releasing pWater\n");
    target.water->reset();
}

void WaterRestoreCallback() {
    mv2::water::WaterDebugText("entering WaterRestoreCallback\n");
    // After a release the slot is empty, and there is nothing to restore.
    if (!target.water || !*target.water) return;
    mv2::water::WaterDebugText("WaterRestoreCallback: restoring pWater\n");
    (*target.water)->OnResetDevice(target.device);
}
