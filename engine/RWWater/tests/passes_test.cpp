/*
 * Checks the passes that draw a scene into off-screen textures for water: a mirrored one for
 * reflections, a clipped one for refractions and a variant that writes depth below the surface.
 * Each object runs Create, BeginPass, drawing, then EndPass, and BeginPass makes the pass's own
 * camera current until EndPass hands back the previous one. Clip planes, the cull mode and the
 * mirrored transform live in the shared renderer, so whatever is set during a pass has to be
 * undone before later drawing. Clip planes and depth drawing are opened and closed inside the
 * pass.
 */
#include "engine/RWWater/tests/water_stage.h"
#include "platform/gpu/dynamic_buffers.h"
#include "platform/gpu/shader_prelude.h"

namespace {
using mv2::gpu::D3DMatrix;
using mv2::scene::V3d;
using mv2::water::testing::greenish;
using mv2::water::testing::ReportCapture;
using mv2::water::testing::waterViewOf;

class Passes : public mv2::water::testing::WaterStage {
protected:
    ReportCapture reports;
};

TEST_F(Passes, TargetsAreSquarePowersOfTwo) {
    // Sizes are rounded up to the next power of two, so 300 becomes 512 and 3 becomes 4, while 256
    // stays. Zero and negative sizes become 1.
    const struct { int resolution, side; } sizes[] = {{300, 512}, {-5, 1}, {0, 1}, {1, 1}, {3, 4}, {256, 256}};
    for (const auto& size : sizes) {
        cReflectiveRendering reflection;
        ASSERT_TRUE(reflection.Create(size.resolution, 0, &device->caps(), device.get()));
        EXPECT_EQ(reflection.GetResolution(), size.side) << size.resolution;
        EXPECT_EQ(reflection.GetTexture()->width(), size.side);
        cRefractiveRendering refraction;
        ASSERT_TRUE(refraction.Create(size.resolution, &device->caps(), device.get()));
        EXPECT_EQ(refraction.GetTexture()->height(), size.side);
    }
    cRefractiveRendering none;
    EXPECT_FALSE(none.Create(64, nullptr, device.get()));
    EXPECT_TRUE(none.OnResetDevice(device.get())) << "nothing to make again without a resolution";
}

TEST_F(Passes, TheMirrorIsThePlaneOfItsHeight) {
    cReflectiveRendering reflection;
    EXPECT_EQ(reflection.GetReflectionMatrix().m, D3DMatrix::identity().m) << "identity until made";
    ASSERT_TRUE(reflection.Create(64, 2, &device->caps(), device.get()));
    // The four numbers are the plane y - 2 = 0, with the normal pointing up.
    EXPECT_EQ(reflection.GetPlane(), (std::array<float, 4>{0, 1, 0, -2}));
    // Mirroring at height 2 turns y = 5 into 2 x 2 - 5 = -1 and leaves x and z alone.
    const auto mirrored = reflection.GetReflectionMatrix().transform({1, 5, 3, 1});
    EXPECT_FLOAT_EQ(mirrored[0], 1);
    EXPECT_FLOAT_EQ(mirrored[1], -1);
    EXPECT_FLOAT_EQ(mirrored[2], 3);
}

TEST_F(Passes, PassesNestInTheDrawingCameraAndGiveItBack) {
    cReflectiveRendering reflection;
    ASSERT_TRUE(reflection.Create(64, 0, &device->caps(), device.get()));
    const auto view = waterViewOf(*camera);
    EXPECT_FALSE(reflection.EndPass(device.get())) << "no pass is open";

    ASSERT_TRUE(camera->beginUpdate());
    D3DMatrix out;
    ASSERT_TRUE(reflection.BeginPass(device.get(), &view.view, &out));
    mv2::gpu::Camera* pass = mv2::gpu::Camera::current();
    EXPECT_NE(pass, camera.get());
    EXPECT_EQ(pass->frame(), camera->frame()) << "seen from where the frame's camera stands";
    // The mirror stands to the left of the view, so with row vectors a point is mirrored in the
    // world first and then seen by the unchanged camera.
    EXPECT_EQ(out.m, (reflection.GetReflectionMatrix() * view.view).m);
    EXPECT_TRUE(device->renderer().worldToClipOverride.has_value()) << "the renderer draws mirrored";
    EXPECT_FALSE(reflection.BeginPass(device.get(), &view.view, nullptr)) << "open already";
    // The second BeginPass was refused without disturbing the open pass, so one EndPass is enough
    // to close it.
    ASSERT_TRUE(reflection.EndPass(device.get()));
    EXPECT_EQ(mv2::gpu::Camera::current(), camera.get());
    EXPECT_FALSE(device->renderer().worldToClipOverride.has_value());
    EXPECT_FALSE(reflection.EndPass(device.get())) << "ended already";
    EXPECT_EQ(mv2::gpu::Camera::current(), camera.get()) << "a refused end changes nothing";
    camera->endUpdate();
    EXPECT_FALSE(reflection.BeginPass(device.get(), nullptr, nullptr)) << "no view";
}

TEST_F(Passes, TheRefractionKeepsOnlyWhatLiesBelowItsClipPlane) {
    cRefractiveRendering refraction;
    ASSERT_TRUE(refraction.Create(128, &device->caps(), device.get()));
    // A clip plane at 0 under an identity view-projection keeps y <= 0.
    ASSERT_TRUE(refraction.SetClipPlane(0, D3DMatrix::identity(), device.get()));
    const auto& plane = device->renderer().states.clipPlanes[0];
    EXPECT_TRUE(plane.on);
    EXPECT_EQ(plane.space, mv2::gpu::ClipSpace::Direct3DClip);
    // A point is kept where its product with the plane is not negative: -y >= 0, the same as y <=
    // 0.
    EXPECT_EQ(plane.plane, (std::array<float, 4>{0, -1, 0, 0}));
    ASSERT_TRUE(refraction.DisableClipPlane(device.get()));
    EXPECT_FALSE(device->renderer().states.clipPlanes[0].on);

    // A panel standing across the water, drawn under the plane at the water level.
    const auto panel = quad({{-6, -4, -10}, {6, -4, -10}, {-6, 4, -10}, {6, 4, -10}}, {20, 210, 40, 255});
    const auto view = waterViewOf(*camera);
    ASSERT_TRUE(camera->beginUpdate());
    ASSERT_TRUE(refraction.BeginPass(device.get()));
    // Clearing to black makes a cut pixel exactly 0, 0, 0, which the last check relies on.
    mv2::gpu::Camera::current()->clear({0, 0, 0, 255}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
    // The plane is stored in clip space, so it must be built from the same view and projection
    // that draw the panel. It is set after the clear and switched off before the pass ends, or
    // later drawing would be cut as well.
    ASSERT_TRUE(refraction.SetClipPlane(0, view.view * view.projection, device.get()));
    device->renderer().renderClump(*panel);
    refraction.DisableClipPlane(device.get());
    ASSERT_TRUE(refraction.EndPass(device.get()));
    camera->endUpdate();
    const auto image = refraction.GetTexture()->readPixels();
    const auto sample = [&](V3d p) {
        // The target shows the camera's picture, at the target's size.
        const V3d v = mv2::scene::transformPoint(p, camera->viewMatrix());
        // After dividing by z, x and y run from 0 to 1 across the picture, so multiplying by 128
        // gives the pixel. A point at the camera's left edge lands in column 0.
        const std::uint8_t* px = image->pixel(static_cast<int>(v.x / v.z * 128), static_cast<int>(v.y / v.z * 128));
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    EXPECT_TRUE(greenish(sample({0, -2, -10}))) << "below the water";
    // Both samples lie on the panel, which reaches from -4 to 4, so black can only mean that the
    // plane cut it.
    EXPECT_EQ(sample({0, 2, -10}), (std::array<int, 3>{0, 0, 0})) << "above the water, cut";
}

TEST_F(Passes, TheDepthPassMapsDepthBelowThePlaneByItsLimit) {
    cRefractiveRendering depth;
    ASSERT_TRUE(depth.Create(16, &device->caps(), device.get()));
    EXPECT_FALSE(depth.EndDepthPass()) << "no effect before the first depth pass";
    // A floor 25 ft under the plane, seen from above: 1 - 25 / 50.
    const std::vector<float> floor = {-100, -25, -100, 100, -25, -100, -100, -25, 100, 100, -25, 100};
    auto vertices = mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Vertices, floor.size() * 4);
    ASSERT_TRUE(vertices->write(0, std::as_bytes(std::span(floor))));
    // A vertex is three floats, so the stride is 12 bytes.
    const mv2::gpu::VertexLayout layout{{{0, 0, mv2::gpu::VertexType::Float3, mv2::gpu::kPositionLocation}}, {12, 0}};
    const auto binding = mv2::gpu::VertexBinding::create(layout, vertices.get());
    // The view is almost straight down, so +z serves as the up vector; +y would be nearly parallel
    // to the view direction.
    const D3DMatrix view = mv2::gpu::d3dLookAtLH({0, 10, 0}, {0, 0, 0.01f}, {0, 0, 1});
    const D3DMatrix projection = mv2::gpu::d3dPerspective(1, 1, 1, 100);

    // No camera update is open this time: the pass brings its own camera, which the clear below
    // then finds as the current one.
    ASSERT_TRUE(depth.BeginPass(device.get()));
    mv2::gpu::Camera::current()->clear({0, 0, 0, 0}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
    // The projection is passed before the view, the reverse of the order in which they are
    // applied. Swapping them would still compile.
    ASSERT_TRUE(depth.BeginDepthPass(D3DMatrix::identity(), projection, view, 0, 50, device.get()));
    // Culling is switched off so the floor is drawn whichever way its triangles wind, and put back
    // afterwards because the renderer keeps the state.
    device->renderer().states.cull = mv2::gpu::CullMode::None;
    EXPECT_TRUE(binding->draw(device->renderer(), mv2::gpu::PrimitiveType::TriStrip, 0, 2));
    device->renderer().states.cull = mv2::gpu::CullMode::Back;
    ASSERT_TRUE(depth.EndDepthPass());
    ASSERT_TRUE(depth.EndPass(device.get()));
    // The middle pixel sees the floor at half the limit: 0.5 x 255 = 127.5, so 128 give or take
    // one.
    EXPECT_NEAR(depth.GetTexture()->readPixels()->pixel(8, 8)[0], 128, 1) << "depthLimit took 1 / 50";
    EXPECT_EQ(depth.GetDescription().depthLimit, 50.0f);

    cRefractiveRendering another;
    EXPECT_FALSE(another.BeginDepthPass(D3DMatrix::identity(), projection, view, 0, 50, nullptr))
        << "the first depth pass needs a device to load its effect on";
}

}  // namespace
