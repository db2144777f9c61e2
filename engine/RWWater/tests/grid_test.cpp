/*
 * Builds flat, radial and patch-based water grids on a test device and compares their geometry,
 * culling and drawing counts with values worked out by hand. A typical test calls Create, changes
 * a setting, calls Extrude with a fake heightmap, then reads the vertex buffer back. Setters alone
 * move nothing: new positions and fall-offs show up in the vertices at the next Extrude or Render.
 * Tests that draw wrap the grid's Render in the fixture's draw helper, which supplies an open
 * camera and a plain white effect.
 */
#include "engine/RWWater/geomipmap_grid.h"
#include "engine/RWWater/radial_grid.h"
#include "engine/RWWater/simple_grid.h"
#include "engine/RWWater/tests/fake_heightmap.h"
#include "engine/RWWater/tests/water_test_support.h"
#include "platform/gpu/effect_file.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include <cmath>

namespace {
using mv2::gpu::D3DMatrix;
using mv2::scene::V3d;
using mv2::water::GridVertex;
using mv2::water::testing::FakeHeightmap;
using mv2::water::testing::heightsBy;
using mv2::water::testing::ReportCapture;

// Draws whatever is bound in white.
const char* const kPlain = R"(@common
uniform mat4 matWorldViewProject;
@technique t
@pass
@state CullMode=None
@vertex
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = matWorldViewProject * vec4(aPosition, 1.0); }
@fragment
out vec4 fragColour;
void main() { fragColour = vec4(1.0); }
)";

class GridTest : public mv2::gpu::testing::GpuTest {
protected:
    // The camera is made on this frame, so the frame is declared first: members are destroyed in
    // reverse order and it outlives the camera.
    std::unique_ptr<mv2::scene::Frame> cameraFrame = mv2::scene::Frame::create();
    std::unique_ptr<mv2::gpu::Camera> camera;
    std::unique_ptr<mv2::gpu::Effect> plain;
    ReportCapture reports;

    void SetUp() override {
        // The base set-up has to come first, since the camera and the effect below are made with
        // its device.
        GpuTest::SetUp();
        camera = makeCamera(32, 32, *cameraFrame);
        plain = mv2::gpu::Effect::create(*mv2::gpu::parseEffectText(kPlain), device->renderer().textures());
        // A fatal failure here makes the test framework skip the test body, so no test runs into a
        // null effect.
        ASSERT_TRUE(plain);
    }
    // Draws inside a camera update and the plain effect's pass.
    bool draw(const std::function<bool()>& drawing) {
        // EXPECT rather than ASSERT, because the fatal macros only compile in functions that
        // return void.
        EXPECT_TRUE(camera->beginUpdate());
        plain->begin();
        plain->beginPass(0);
        // The result is kept instead of returned at once, so pass, effect and camera update are
        // closed in reverse order even when the drawing fails.
        const bool drawn = drawing();
        plain->endPass();
        plain->end();
        camera->endUpdate();
        return drawn;
    }
    static std::span<const GridVertex> vertices(const mv2::gpu::DynamicBuffer& buffer) {
        // The buffer's size is in bytes, hence the division by the vertex size. The span owns
        // nothing, so it is read while the grid is alive and fetched again after a new extrusion.
        return {reinterpret_cast<const GridVertex*>(buffer.contents().data()), buffer.size() / sizeof(GridVertex)};
    }
};

// A view from above the origin looking along +z and down, with its projection.
D3DMatrix viewProjection(V3d eye, V3d target) {
    // View comes before projection because points are row vectors multiplied from the left. The up
    // vector is +y, so a view straight down would be parallel to it and have no sideways axis;
    // callers must tilt it slightly.
    return mv2::gpu::d3dLookAtLH(eye, target, {0, 1, 0}) * mv2::gpu::d3dPerspective(1, 1, 0.1f, 100);
}

TEST_F(GridTest, SimpleGridsLayTheirCellsAsTwoTrianglesEach) {
    // A grid has (tx + 1) x (tz + 1) vertices and 2 x tx x tz triangles, so 3 x 2 cells give 4 x 3
    // = 12 and 12. Tessellation 0 counts as 1. 255 x 255 cells give 256 x 256 = 65536 vertices,
    // the most that 16-bit indices can address.
    const struct {
        int tx, tz, vertices, triangles;
    } sizes[] = {{0, 0, 4, 2}, {1, 1, 4, 2}, {3, 2, 12, 12}, {255, 255, 65536, 130050}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.tx);
        cSimpleGrid grid;
        ASSERT_TRUE(grid.Create(8, 4, size.tx, size.tz, {2, -1}, {10, 1, 20}, device.get()));
        EXPECT_EQ(grid.GetVertexCount(), size.vertices);
        EXPECT_EQ(grid.GetTriangleCount(), size.triangles);
    }
    cSimpleGrid grid;
    ASSERT_TRUE(grid.Create(8, 4, 4, 2, {2, -1}, {10, 1, 20}, device.get()));
    // The grid is 8 by 4 around (10, 1, 20), so it spans x 6 to 14 and z 18 to 22. A row holds 5
    // vertices, which puts row 2, column 4 at 2 x 5 + 4 = 14.
    const auto v = vertices(*grid.GetVertexBuffer());
    EXPECT_EQ(v[0].x, 6.0f);
    EXPECT_EQ(v[0].z, 18.0f);
    EXPECT_EQ(v[14].x, 14.0f) << "the last vertex, row 2 column 4";
    EXPECT_EQ(v[14].z, 22.0f);
    EXPECT_EQ(v[14].u, 2.0f);
    EXPECT_EQ(v[14].v, 1.0f) << "a texture scale of 0 or less is 1";
    EXPECT_EQ(grid.GetBoxMax(), (V3d{14, 1, 22}));
    EXPECT_EQ(grid.GetBoxMin(), (V3d{6, 1, 18}));

    cSimpleGrid tooFine;
    // 301 x 301 = 90601 vertices are more than 65536, so the grid is refused and the reason
    // reported.
    EXPECT_FALSE(tooFine.Create(8, 8, 300, 300, {1, 1}, {}, device.get()));
    EXPECT_TRUE(reports.contains("16-bit indices")) << reports.all();
    // 4 x 4 cells would fit, so the missing device is what gets refused here.
    EXPECT_FALSE(tooFine.Create(8, 8, 4, 4, {1, 1}, {}, nullptr));
}

TEST_F(GridTest, SimpleGridsTakeTheHeightsWithTheScalesAlongTheOtherAxes) {
    // Heights 10 x row + column, so each value names where it was read.
    FakeHeightmap heightmap(4, heightsBy(4, [](int r, int c) { return 10 * r + c; }));
    cSimpleGrid grid;
    ASSERT_TRUE(grid.Create(4, 4, 2, 2, {1, 1}, {0, 5, 0}, device.get()));
    EXPECT_EQ(grid.GetHeightAt(0, 0), 5.0f) << "the centre's height before any extrusion";
    ASSERT_TRUE(grid.Extrude(&heightmap, 2, 0.5f, 1));
    const auto v = vertices(*grid.GetVertexBuffer());
    // Vertex (row 2, column 1): row trunc(4 x 2 x 0.5 / 2) = 2, column trunc(4 x 1 x 1 / 2) = 2.
    EXPECT_EQ(v[2 * 3 + 1].y, 22 * 2 + 5.0f);
    // Column 1 of 2 times the y scale 1 is 0.5, and row 2 of 2 times the x scale 0.5 is 0.5 too.
    // With the scales swapped they would be 0.25 and 1, so the equal values still tell the axes
    // apart.
    EXPECT_EQ(v[2 * 3 + 1].u, 0.5f) << "the y scale along the columns";
    EXPECT_EQ(v[2 * 3 + 1].v, 0.5f) << "the x scale along the rows";
    // The top of the box is the centre's height plus the strength, 5 + 2, and not the highest
    // vertex: this heightmap's values go far above 1 and lift a vertex to 49.
    EXPECT_EQ(grid.GetBoxMax().y, 7.0f);

    // Scales that reach before the map wrap from its far side instead of reading before it.
    ASSERT_TRUE(grid.Extrude(&heightmap, 1, -1, -1.5f));
    const auto w = vertices(*grid.GetVertexBuffer());
    EXPECT_EQ(w[1 * 3 + 1].y, 5 + (10 * 2 + 1)) << "row -2 is row 2, column -3 is column 1";

    // Moving the centre moves the vertices at the next extrusion.
    grid.SetPosition({3, 5, 0});
    ASSERT_TRUE(grid.Extrude(&heightmap, 1, 1, 1));
    EXPECT_EQ(vertices(*grid.GetVertexBuffer())[0].x, 1.0f);
    EXPECT_EQ(grid.GetHeightAt(100, 0), -1.0f) << "outside the box";
    // Whole units from the box's corner (1, -2): 2 and 3, scaled by N x tessellation x
    // (scale / tessellation) = 1, pick column 2 and row 3.
    ASSERT_TRUE(grid.Extrude(&heightmap, 1, 0.25f, 0.25f));
    // The offsets from the corner are 3.7 - 1 = 2.7 and 1.2 + 2 = 3.2, cut to 2 and 3. The result
    // is the map's own value at row 3, column 2, without the centre's height of 5.
    EXPECT_EQ(grid.GetHeightAt(3.7f, 1.2f), 32.0f);
    EXPECT_FALSE(grid.Extrude(nullptr, 1, 1, 1));
}

TEST_F(GridTest, RadialGridsGrowRingsUntilTheirRadius) {
    const struct Case {
        const char* name;
        float radius;
        int resolution;
        float first, scale, offset;
        int rings, segments;
    } cases[] = {
        {"one ring", 2, 12, 1, 2, 1, 1, 12},
        {"two segments are three", 2, 2, 1, 2, 1, 1, 3},
        {"doubling rings", 100, 16, 1, 2, 1, 8, 16},
        {"defaults for nonsense", -5, 0, -1, 0.5f, -2, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cRadialGrid grid;
        ASSERT_TRUE(grid.Create(c.radius, c.resolution, c.first, c.scale, c.offset, {1, 1}, {}, device.get()));
        // One vertex is the centre, the rest are rings of equal size. The innermost ring is a fan
        // of one triangle a segment and each further ring adds two, so 8 rings of 16 give (2 x 8 -
        // 1) x 16 = 240 triangles.
        EXPECT_EQ(grid.GetRingCount(), c.rings);
        EXPECT_EQ(grid.GetVertexCount(), c.segments * c.rings + 1);
        EXPECT_EQ(grid.GetTriangleCount(), (6 * c.rings - 3) * c.segments / 3);
    }
    cRadialGrid grid;
    ASSERT_TRUE(grid.Create(100, 16, 1, 2, 1, {1, 1}, {0, 2, 0}, device.get()));
    const auto v = vertices(*grid.GetVertexBuffer());
    EXPECT_EQ(v[0].u, 0.5f);
    // Ring 1 lies at 1 + (2 - 1) = 2, turned half a segment; the last ring at the radius.
    EXPECT_NEAR(v[1 + 16].x, 2 * std::cos(M_PI / 16), 1e-5);
    EXPECT_NEAR(v[1 + 16].z, 2 * std::sin(M_PI / 16), 1e-5);
    // Index 1 + 7 x 16 is the first vertex of the eighth and last ring. Only its distance is
    // compared, so the ring's turn does not matter.
    EXPECT_NEAR(std::hypot(v[1 + 7 * 16].x, v[1 + 7 * 16].z), 100, 1e-3);
    EXPECT_EQ(grid.GetMaxRadius(), 100.0f);

    cRadialGrid endless;
    EXPECT_FALSE(endless.Create(1000, 64, 1, 1.0001f, 1, {1, 1}, {}, device.get()))
        << "a scale just above 1 would add rings without end";
}

TEST_F(GridTest, RadialExtrusionFadesOutAtTheFalloffDistance) {
    FakeHeightmap heightmap(4, std::vector<float>(16, 1.0f));
    cRadialGrid grid;
    ASSERT_TRUE(grid.Create(30, 8, 2, 2, 2, {1, 1}, {0, 3, 0}, device.get()));
    grid.SetHeightFalloff(10);
    ASSERT_TRUE(grid.Extrude(&heightmap, 4, 1, 1));
    for (const GridVertex& v : vertices(*grid.GetVertexBuffer())) {
        const float d = std::hypot(v.x, v.z);
        // The lift shrinks with the square of the distance: at 5 it is 4 x (1 - 25 / 100) = 3,
        // giving a height of 6. From 10 on the formula would turn negative, so the height stays at
        // the centre's 3.
        const float expected = d >= 10 ? 3 : 3 + 4 * (1 - d * d / 100);
        EXPECT_NEAR(v.y, expected, 1e-4) << "at distance " << d;
    }
    grid.SetHeightFalloff(0);
    ASSERT_TRUE(grid.Extrude(&heightmap, 4, 1, 1));
    // The vertices lifted by the first extrusion are back at 3, so an extrusion writes heights
    // anew instead of adding to the old ones.
    for (const GridVertex& v : vertices(*grid.GetVertexBuffer())) EXPECT_EQ(v.y, 3.0f) << "no fall-off lifts nothing";
}

TEST_F(GridTest, BoxesAreHiddenOnlyWhenAllCornersLieBeyondOnePlane) {
    const D3DMatrix view = viewProjection({0, 0, 0}, {0, 0, 1});
    const struct Case {
        const char* name;
        V3d max, min;
        bool visible;
    } cases[] = {
        {"in front", {1, 1, 6}, {-1, -1, 4}, true},
        {"behind the camera", {1, 1, -4}, {-1, -1, -6}, false},
        {"wider than the view on both sides", {500, 1, 6}, {-500, -1, 4}, true},
        {"off to one side", {-20, 1, 6}, {-30, -1, 4}, false},
        {"beyond the far plane", {1, 1, 300}, {-1, -1, 200}, false},
    };
    // The larger corner is passed first. The very wide box has corners beyond the left plane and
    // others beyond the right, but no single plane has all eight outside, so it counts as visible.
    for (const Case& c : cases) EXPECT_EQ(IsBoxVisible(c.max, c.min, &view), c.visible) << c.name;
    // This is the same box that was hidden behind the camera above; without a matrix nothing is
    // culled.
    EXPECT_TRUE(IsBoxVisible({1, 1, -4}, {-1, -1, -6}, nullptr)) << "no matrix";
}

TEST_F(GridTest, MeshGridsDrawUnlessOutOfView) {
    cSimpleGrid grid;
    ASSERT_TRUE(grid.Create(2, 2, 1, 1, {1, 1}, {0, 0, 5}, device.get()));
    const D3DMatrix away = viewProjection({0, 0, 0}, {0, 0, -1});
    EXPECT_TRUE(draw([&] { return grid.Render(device.get(), &away); })) << "out of view: nothing drawn, no failure";
    EXPECT_FALSE(grid.Render(nullptr, nullptr));
    ASSERT_TRUE(grid.CreateBuffers(device.get()));
    EXPECT_NE(grid.GetExtraVertexBuffer(), nullptr);
    EXPECT_EQ(grid.GetExtraVertexBuffer()->size(), 4 * sizeof(mv2::water::GridExtraVertex));
}

TEST_F(GridTest, GeomipmapPatchesTakeTheirLevelByDistance) {
    // Tessellation 1 is 2: a level-0 patch of 9 vertices and 8 triangles.
    cGeomipmapGrid near;
    ASSERT_TRUE(near.Create(10, 10, 1, 1, 1, {1, 1}, {}, device.get()));
    ASSERT_TRUE(draw([&] { return near.Render(device.get(), nullptr); }));
    // The counts describe the last drawing, so they are read after Render. Two cells a side give 3
    // x 3 vertices and 2 x 2 x 2 triangles.
    EXPECT_EQ(near.GetDrawCallCount(), 1);
    EXPECT_EQ(near.GetVertexCount(), 9);
    EXPECT_EQ(near.GetTriangleCount(), 8);

    // 1200 far patches (a last-level fall-off of 0): 1000 in the batch, 200 one by one.
    cGeomipmapGrid far;
    ASSERT_TRUE(far.Create(400, 300, 40, 30, 4, {1, 1}, {}, device.get()));
    // A negative fall-off counts as 0, which puts every patch at the last level. There a patch is
    // a plain quad, so 1200 of them make 2400 triangles and 4800 vertices.
    far.SetLastLevelFalloff(-3);
    ASSERT_TRUE(draw([&] { return far.Render(device.get(), nullptr); }));
    EXPECT_EQ(far.GetDrawCallCount(), 201);
    EXPECT_EQ(far.GetTriangleCount(), 2400);
    EXPECT_EQ(far.GetVertexCount(), 4800);
    int batched = 0;
    for (const auto& patch : far.GetPatches()) {
        EXPECT_EQ(patch.level, 1);
        batched += patch.batched;
    }
    EXPECT_EQ(batched, 1000);
    EXPECT_TRUE(far.GetPatches()[999].batched);
    EXPECT_FALSE(far.GetPatches()[1000].batched) << "the first 1000 in patch order";
}

TEST_F(GridTest, GeomipmapPatchesAreLiftedNearTheViewerAndCulledOutOfView) {
    FakeHeightmap heightmap(4, std::vector<float>(16, 1.0f));
    cGeomipmapGrid grid;
    ASSERT_TRUE(grid.Create(20, 10, 2, 1, 2, {1, 1}, {0, 1, 0}, device.get()));
    grid.SetViewerPosition({-5, 10, 0});
    // The patch centres lie at x -5 and 5, at horizontal distances 0 and 10 from the viewer, on
    // either side of 8. The viewer's height is left out: 9 above the water would already push the
    // near patch beyond 8.
    grid.SetLastLevelFalloff(8);
    grid.SetHeightFalloff(100);
    // Without a heightmap every patch lies flat at the water level.
    ASSERT_TRUE(draw([&] { return grid.Render(device.get(), nullptr); }));
    for (const GridVertex& v : vertices(*grid.GetLevelVertexBuffer(0))) EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(grid.GetDrawCallCount(), 2) << "the near patch at level 0, the far one in the batch";

    ASSERT_TRUE(grid.Extrude(&heightmap, 2, 1, 1));
    ASSERT_TRUE(draw([&] { return grid.Render(device.get(), nullptr); }));
    const auto v = vertices(*grid.GetLevelVertexBuffer(0));
    // Lifted by height x strength x (1 - d^2 / F^2), less half the strength.
    EXPECT_FLOAT_EQ(v[4].y, 1 * 2 * (1 - 0.0f / 10000) + 1 - 1) << "the patch centre, under the viewer";
    // The squared distance is 5 x 5 + 5 x 5 = 50 and the squared fall-off 10000, so the corner
    // lies at 2 x 0.995 + 1 - 1 = 1.99, just below the centre's 2.
    EXPECT_FLOAT_EQ(v[0].y, 2 * (1 - 50.0f / 10000) + 1 - 1) << "a corner 5 x 5 away";
    EXPECT_EQ(grid.GetPatches()[0].level, 0);
    EXPECT_EQ(grid.GetPatches()[1].level, 1);

    // A view of the left patch alone draws and counts only it.
    const D3DMatrix left = viewProjection({-5, 4, 0}, {-5, 0, 0.01f});
    ASSERT_TRUE(draw([&] { return grid.Render(device.get(), &left); }));
    EXPECT_TRUE(grid.GetPatches()[0].visible);
    EXPECT_FALSE(grid.GetPatches()[1].visible);
    EXPECT_EQ(grid.GetDrawCallCount(), 1);
    EXPECT_EQ(grid.GetVertexCount(), 9);
}

}  // namespace
