/*
 * Checks how the device copies clumps in three states: before a start, started with
 * InstanceAtomics off, and started with it on. The copy must come back with its atomic in the
 * first and last state, and the debug log tells whether instancing was tried.
 */
#include "engine/world/engine_implementation.h"
#include "engine/world/tests/world_test_support.h"

#include <gtest/gtest.h>

namespace mv2::world::testing {
namespace {

// The geometry is created empty, so instancing this atomic fails and logs its message, which is
// how the test sees that it was tried. The atomic shares the clump's frame and must be given it
// before being moved into the clump.
std::unique_ptr<scene::Clump> clumpWithNothingToDraw() {
    auto clump = scene::Clump::create();
    clump->setFrame(scene::Frame::create());
    auto atomic = scene::Atomic::create(scene::Geometry::create());
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

class DeviceWorldFilesTest : public WorldTest {};

TEST_F(DeviceWorldFilesTest, TheDeviceInstancesOnItsRenderCameraWhenTheSettingsAskForIt) {
    auto fake = std::make_unique<FakeRenderEngine>(std::vector<FakeAdapter>{{"Test adapter", typicalModes()}});
    EngineImplementation device(std::move(fake));
    const AtomicInstancer idle = device.atomicInstancer();
    EXPECT_FALSE(idle.camera || idle.renderer) << "nothing to instance on before a start";
    EXPECT_EQ(device.InstanceClump(clumpWithNothingToDraw())->numAtomics(), 1) << "copies are made all the same";

    ASSERT_TRUE(device.InitializeAndStart(0, "32bit: 1024 x  768 (Fullscreen)", false));
    const std::string failure = "RpAtomicInstance() in EI::ClumpInstanceAtomicCB failed!";
    EXPECT_FALSE(device.atomicInstancer().instanceAtomics);
    device.InstanceClump(clumpWithNothingToDraw());
    // The message must be absent here, or finding it after the switch is turned on would prove
    // nothing.
    EXPECT_EQ(debugLog().find(failure), std::string::npos);

    game->GlobalData->InstanceAtomics = true;
    const AtomicInstancer started = device.atomicInstancer();
    EXPECT_EQ(started.camera, device.camera->GetRwCamera());
    EXPECT_EQ(started.renderer, &device.d3dDevice->renderer());
    // A failed instancing does not cost the copy its atomic.
    EXPECT_EQ(device.InstanceClump(clumpWithNothingToDraw())->numAtomics(), 1);
    EXPECT_NE(debugLog().find(failure + "  File: .\\ClassBuilder\\EngineImplementation, line: "), std::string::npos);
    device.Stop(true);
}

}  // namespace
}  // namespace mv2::world::testing
