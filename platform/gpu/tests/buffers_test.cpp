/*
 * Checks drawing from dynamic vertex and index buffers by rendering into a small camera raster and
 * reading pixels back, then checks the range allocator by plain arithmetic. The fixture fills two
 * vertex streams and an index buffer and joins them in one binding. A test opens a camera update
 * with frame(), draws inside it through the effect's pass, and looks at the raster only after the
 * update has ended. Refused draws are recognised by their return value.
 */
#include "platform/gpu/dynamic_buffers.h"
#include "platform/gpu/effect_file.h"
#include "platform/gpu/mesh_pool.h"
#include "platform/gpu/shader_prelude.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include <cstring>
#include <functional>

namespace mv2::gpu {
namespace {
using namespace mv2::scene;

// The water grids' layout: stream 0 position and first texture coordinates (20
// bytes), stream 1 a three-component second set and a Direct3D colour (16 bytes).
struct Stream0 {
    // Three position floats fill bytes 0 to 11, so the texture coordinates start at 12, the offset
    // that the fixture's layout gives.
    float x, y, z, u, v;
};
struct Stream1 {
    float s, t, r;
    std::uint8_t colour[4];  // blue, green, red, alpha
};

// The input locations are those of shader_prelude.h. The second set's first component scales the
// colour: 1 keeps it and 0 turns it black. Culling is off, so the winding of the triangles does
// not matter.
const char* const kGrid = R"(@common
uniform mat4 matWorldViewProject;
@technique t
@pass
@state CullMode=None
@vertex
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec3 aUV1;
layout(location = 4) in vec4 aColour;
out vec4 vColour;
void main() {
    vColour = vec4(aColour.rgb * aUV1.x, 1.0);
    gl_Position = matWorldViewProject * vec4(aPosition, 1.0);
}
@fragment
in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = vColour; }
)";

// The result is a view, not a copy. A temporary vector may be passed only because it lives until
// the end of the full expression that contains the write.
template <typename T>
std::span<const std::byte> bytesOf(const std::vector<T>& values) {
    return std::as_bytes(std::span(values));
}

class BuffersTest : public testing::GpuTest {
protected:
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    std::unique_ptr<Camera> camera;
    std::unique_ptr<Effect> effect;
    std::unique_ptr<DynamicBuffer> positions, extras, indices;
    // Members are destroyed in reverse order, so the binding goes before the buffers it was made
    // from, and the camera before its frame.
    std::unique_ptr<VertexBinding> binding;
    // Offsets and strides must agree with Stream0 and Stream1. The second list holds the bytes per
    // vertex of each stream.
    const VertexLayout layout{{{0, 0, VertexType::Float3, kPositionLocation},
                               {0, 12, VertexType::Float2, kTexCoord0Location},
                               {1, 0, VertexType::Float3, kTexCoord1Location},
                               {1, 12, VertexType::Colour, kColourLocation}},
                              {sizeof(Stream0), sizeof(Stream1)}};

    void SetUp() override {
        GpuTest::SetUp();
        cameraFrame->translate({0, 0, -5}, CombineOp::Replace);
        camera = makeCamera(32, 32, *cameraFrame);
        camera->setViewWindow(0.5f, 0.5f);
        std::string error;
        effect = Effect::create(*parseEffectText(kGrid), device->renderer().textures(), &error);
        ASSERT_TRUE(effect) << error;
        // The camera does not move after this, so the matrix is set once for all frames.
        effect->setMatrix("matWorldViewProject", camera->worldToClip());
        // Two squares: vertices 0..3 at x -1..0, vertices 4..7 at x 0..1.
        positions = DynamicBuffer::create(DynamicBuffer::Kind::Vertices, 8 * sizeof(Stream0));
        extras = DynamicBuffer::create(DynamicBuffer::Kind::Vertices, 8 * sizeof(Stream1));
        indices = DynamicBuffer::create(DynamicBuffer::Kind::Indices16, 6 * 2);
        ASSERT_TRUE(positions && extras && indices);
        placeSquares(0);
        std::vector<Stream1> extra(8, Stream1{1, 0, 0, {0, 0, 255, 255}});  // red at full strength
        ASSERT_TRUE(extras->write(0, bytesOf(extra)));
        // Two triangles share the edge from vertex 1 to vertex 2. Only the first square is named;
        // the second is reached by a base vertex of 4.
        ASSERT_TRUE(indices->write(0, bytesOf(std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3})));
        binding = VertexBinding::create(layout, positions.get(), extras.get(), indices.get());
        ASSERT_TRUE(binding);
    }
    // Each square's vertices run left to right, bottom row first: (-1, -0.5), (0, -0.5), (-1,
    // 0.5), (0, 0.5) for the first, with 1 added to x for the second. That order also serves as a
    // strip. The lift moves both squares up.
    void placeSquares(float lift) {
        std::vector<Stream0> v;
        for (int square = 0; square < 2; ++square)
            for (const float y : {-0.5f, 0.5f})
                for (const float x : {-1.0f, 0.0f}) v.push_back({x + square, y + lift, 0, 0, 0});
        const auto window = positions->lock();
        // The sizes must match before the copy, which takes its length from the locked window.
        ASSERT_EQ(window.size(), v.size() * sizeof(Stream0));
        std::memcpy(window.data(), v.data(), window.size());
        positions->unlock();
    }
    // Draws inside the effect's pass; returns whether the draw was made.
    bool draw(PrimitiveType type, int first, int primitives, int baseVertex = 0) {
        effect->begin();
        effect->beginPass(0);
        const bool drawn = binding->draw(device->renderer(), type, first, primitives, baseVertex);
        effect->endPass();
        effect->end();
        return drawn;
    }
    // Reads the finished raster, so it is called after frame(). The low blue value tells red apart
    // from white and from a colour whose bytes were taken in the wrong order.
    bool red(V3d p) {
        const auto image = camera->raster->readPixels();
        const auto [x, y] = testing::pixelOf(*camera, p);
        return image->pixel(x, y)[0] > 200 && image->pixel(x, y)[2] < 50;
    }
    // If the update cannot begin, the assertion returns early and the drawing is not run.
    void frame(const std::function<void()>& drawing) {
        ASSERT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        drawing();
        camera->endUpdate();
    }
};

TEST_F(BuffersTest, TwoStreamsAndShortIndicesDrawListsAndStripsInsideAnEffectPass) {
    frame([&] { EXPECT_TRUE(draw(PrimitiveType::TriList, 0, 2)); });
    EXPECT_TRUE(red({-0.5f, 0, 0})) << "the colour word's bytes read blue, green, red";
    EXPECT_FALSE(red({0.5f, 0, 0}));
    // The second square through the same indices, moved by the base vertex; then as a strip.
    frame([&] { EXPECT_TRUE(draw(PrimitiveType::TriList, 0, 2, 4)); });
    EXPECT_TRUE(red({0.5f, 0, 0}));
    EXPECT_FALSE(red({-0.5f, 0, 0}));
    // A strip of two triangles needs 2 + 2 = 4 indices, so rewriting the first four of the six is
    // enough.
    ASSERT_TRUE(indices->write(0, bytesOf(std::vector<std::uint16_t>{0, 1, 2, 3})));
    frame([&] { EXPECT_TRUE(draw(PrimitiveType::TriStrip, 0, 2)); });
    EXPECT_TRUE(red({-0.5f, 0, 0}));

    // Rewritten for the next frame: the squares rise, and the second set scales the colour away.
    placeSquares(1);
    std::vector<Stream1> faded(8, Stream1{0, 0, 0, {0, 0, 255, 255}});
    ASSERT_TRUE(extras->write(0, bytesOf(faded)));
    frame([&] { EXPECT_TRUE(draw(PrimitiveType::TriStrip, 0, 2)); });
    // The squares now span y 0.5 to 1.5, so the point at y 0 lies below them and shows the clear
    // colour.
    EXPECT_FALSE(red({-0.5f, 0, 0}));
    const auto image = camera->raster->readPixels();
    // This is the middle of the raised first square, where red times 0 must be exactly black.
    const auto [x, y] = testing::pixelOf(*camera, {-0.5f, 1, 0});
    testing::expectPixel(*image, x, y, {0, 0, 0}, 0);
    // Vertex 0 had y = -0.5 and was lifted by 1.
    EXPECT_EQ(reinterpret_cast<const Stream0*>(positions->contents().data())[0].y, 0.5f) << "contents read back";
}

TEST_F(BuffersTest, DrawsAndLayoutsOutsideTheBuffersAreRefused) {
    frame([&] {
        // A strip of n triangles takes n + 2 indices, a list 3n.
        EXPECT_FALSE(draw(PrimitiveType::TriStrip, 0, 5)) << "seven indices from six";
        EXPECT_FALSE(draw(PrimitiveType::TriList, 0, 2, 5)) << "index 3 moved by 5 names vertex 8 of 8";
        EXPECT_FALSE(draw(PrimitiveType::TriList, -1, 1));
    });
    // The draw stands outside frame(), with no camera update open, and is refused although its
    // ranges are valid.
    EXPECT_FALSE(draw(PrimitiveType::TriList, 0, 2)) << "no camera draws";
    VertexLayout wide = layout;
    wide.elements[1].offset = 16;  // eight bytes from 16 run past the 20-byte vertex
    EXPECT_FALSE(VertexBinding::create(wide, positions.get(), extras.get(), indices.get()));
    EXPECT_FALSE(VertexBinding::create(layout, positions.get(), nullptr, indices.get())) << "stream 1 missing";
    // A vertex buffer is not accepted in the place of the indices.
    EXPECT_FALSE(VertexBinding::create(layout, positions.get(), extras.get(), positions.get()));
    // Three bytes are not a whole number of 16-bit indices.
    EXPECT_FALSE(DynamicBuffer::create(DynamicBuffer::Kind::Indices16, 3));
    EXPECT_FALSE(DynamicBuffer::create(DynamicBuffer::Kind::Vertices, 0));
    // One lock at a time, within the buffer.
    EXPECT_TRUE(positions->lock(0, 20).size() == 20);
    // The first lock is still held, so a second one comes back empty even though its range is
    // valid.
    EXPECT_TRUE(positions->lock(0, 20).empty());
    positions->unlock();
    // The buffer holds 8 * 20 = 160 bytes, and 150 + 20 runs past that.
    EXPECT_TRUE(positions->lock(150, 20).empty());
    // The literal has 22 digits and a terminating zero, so 23 bytes from 150 would end at 173.
    EXPECT_FALSE(positions->write(150, std::as_bytes(std::span("0123456789012345678901"))));
    // Without indices the vertices are taken in order.
    auto plain = VertexBinding::create(layout, positions.get(), extras.get());
    ASSERT_TRUE(plain);
    frame([&] {
        effect->begin();
        effect->beginPass(0);
        // Two strip triangles from vertex 4 use vertices 4 to 7, the second square. Starting at 6
        // would need vertices up to 9.
        EXPECT_TRUE(plain->draw(device->renderer(), PrimitiveType::TriStrip, 4, 2));
        EXPECT_FALSE(plain->draw(device->renderer(), PrimitiveType::TriStrip, 6, 2));
        effect->endPass();
        effect->end();
    });
    EXPECT_TRUE(red({0.5f, 0, 0}));
}

}  // namespace
}  // namespace mv2::gpu

namespace mv2::gpu {
namespace {

TEST(RangeAllocatorTest, RangesAreAlignedReusedAndMergedWhenGivenBack) {
    RangeAllocator ranges;
    EXPECT_FALSE(ranges.allocate(10, 4)) << "no capacity yet";
    ranges.grow(100);
    // The second argument is the alignment: the next multiple of 44 after the first range is 44
    // itself.
    const auto a = ranges.allocate(44, 44), b = ranges.allocate(44, 44);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->offset, 0u);
    EXPECT_EQ(b->offset, 44u);
    EXPECT_FALSE(ranges.allocate(44, 44)) << "88 + 44 runs past 100";
    // Units 88 to 99 remain, and 88 is already a multiple of 4.
    const auto small = ranges.allocate(4, 4);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->offset, 88u);
    // Given back in any order, neighbours merge into one run that takes a larger range.
    ranges.release(*a);
    // The free runs are now 0 to 43 and 92 to 99, and neither holds 60 units.
    EXPECT_FALSE(ranges.allocate(60, 4));
    ranges.release(*b);
    // Both released ranges together give exactly 88 units from 0, while the small range still
    // holds 88 to 91.
    const auto merged = ranges.allocate(88, 4);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->offset, 0u);
    ranges.release(*merged);
    ranges.release(*small);
    ranges.grow(200);
    // Each range was given back before this request, so nothing splits the space and 200 units fit
    // in one piece.
    const auto whole = ranges.allocate(200, 8);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size, 200u);
}

}  // namespace
}  // namespace mv2::gpu
