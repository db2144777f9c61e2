/*
 * Drives the pools of tree, grass and billboard copies through their whole life on real files: a
 * test writes a model, and numbered textures if it wants variants, into a temporary Props folder,
 * then has Create build a pool from them. The files must be there before Create, which settles the
 * variants and the pool's size. Sector clumps borrow copies with AttachInstances, which grows the
 * pool when it runs short, and give them back with DetachInstances. UpdateBillboards turns
 * borrowed copies and RenderInstances draws them, so those tests attach first and then check
 * frames, flags and the list of drawn atomics.
 */
#include "engine/world/animated_trees.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/tests/shader_pipeline_fixture.h"
#include "tools/coursegen/models.h"

#include <filesystem>
#include <fstream>

namespace mv2::world::testing {
namespace {

using scene::V3d;

// A quad of two triangles (a billboard) with the texture `texture`.
std::unique_ptr<scene::Clump> billboard(const std::string& texture) {
    auto clump = gpu::testing::quadClump(scene::Texture::create(texture));
    // One colour for each of the quad's four corners. Colour and alpha hold different values, so a
    // test can tell that the colour turned white while the alpha of 40 stayed.
    clump->atomics()[0]->geometry()->prelit.assign(4, {10, 20, 30, 40});
    return clump;
}

class AnimatedTreesTest : public RenderedWorldTest {
protected:
    // The base SetUp has to run first: `root` and `game`, used further down, are inherited from
    // the base fixture.
    void SetUp() override {
        RenderedWorldTest::SetUp();
        device = std::make_unique<EngineImplementation>(
            std::make_unique<FakeRenderEngine>(std::vector<FakeAdapter>{{"Test adapter", {{0, 0, 32, 0}}}}));
        props = root.path() / "Props";
        std::filesystem::create_directories(props / "Textures");
        game->GameData->Sport = 0;
        game->GameData->CourseID = 0;
    }
    // A failed ASSERT leaves only this helper, not the calling test: the test is marked as failed
    // but runs on.
    void writeModel(const std::string& name, const scene::Clump& clump) {
        ASSERT_TRUE(clump.writeFile((props / name).string()));
    }
    // The tests count these files by name and never look at their pixels. The temporary stream
    // closes at the end of its statement, so the file is complete when Create looks for it.
    void writeTexture(const std::string& file) {
        const auto bytes = scene::encodeDds(*solidImage(4, 4, {0, 128, 0, 255}));
        std::ofstream(props / "Textures" / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The result is null when the model does not exist, so callers assert on it before they use
    // it.
    std::unique_ptr<MV2DynaTree> create(const std::string& model, int count = 20, bool grass = false) {
        return MV2DynaTree::Create(1, count, grass, model.c_str(), (props.string() + "/").c_str(), 0);
    }
    std::unique_ptr<EngineImplementation> device;
    std::filesystem::path props;
};

TEST_F(AnimatedTreesTest, ATypeWithoutACountKeepsTheDefaultAndSharesOneGeometry) {
    writeModel("oak", *coursegen::boxProp("bark", {1, 4, 1}));
    auto tree = create("oak");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->instanceCount, 20);
    ASSERT_EQ(tree->instances.size(), 20u);
    EXPECT_EQ(tree->countKey, "01-oak");
    EXPECT_FALSE(tree->isBillboard);
    EXPECT_EQ(tree->variantCount, 0);
    for (const auto& entry : tree->instances) {
        EXPECT_EQ(entry.atomic->geometry(), tree->instances[0].atomic->geometry());
        // The geometry is shared but the frame is not: each copy can stand in its own place
        // although all of them draw the same mesh.
        EXPECT_EQ(entry.atomic->frame(), entry.frame.get());
        EXPECT_EQ(entry.variant, 0);
        EXPECT_EQ(entry.visible, 1);
    }
    EXPECT_GT(tree->boundingSphere.radius, 3);
    EXPECT_FALSE(create("missing"));
}

// The files carry the material's texture name `oak_a` followed by a two-digit number. The 20
// copies asked for do not divide by three variants, so the pool rounds up to 7 per variant, 21 in
// all.
TEST_F(AnimatedTreesTest, NumberedTexturesAreVariantsWithWholeGroups) {
    writeModel("oak", *coursegen::boxProp("oak_a", {1, 4, 1}));
    for (const char* file : {"oak_a01.dds", "oak_a02.dds", "oak_a03.dds"}) writeTexture(file);
    auto tree = create("oak");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->variantCount, 3);
    EXPECT_EQ(tree->instanceCount, 21);
    EXPECT_EQ(tree->instancesPerVariant, 7);
    // Each group shares its own geometry, the first of the group's copies.
    for (int k = 0; k < 21; ++k) {
        // Variant numbers start at 1, as 0 means no variants. Integer division finds the group:
        // copy 16 gives 16 / 7 = 2, so variant 3, and 2 * 7 = 14 is the first copy of that group.
        EXPECT_EQ(tree->instances[k].variant, k / 7 + 1) << k;
        EXPECT_EQ(tree->instances[k].atomic->geometry(), tree->instances[k / 7 * 7].atomic->geometry()) << k;
    }
    EXPECT_NE(tree->instances[0].atomic->geometry(), tree->instances[7].atomic->geometry());
}

// Both pools are asked for 9000 copies, above either limit: billboards stop at 8000, full models
// at 3000.
TEST_F(AnimatedTreesTest, QuadsAreBillboardsAndCrowdsOfTreesAreCut) {
    writeModel("leaf", *billboard("leaf"));
    writeModel("oak", *coursegen::boxProp("bark", {1, 4, 1}));
    auto quad = create("leaf", 9000);
    ASSERT_TRUE(quad);
    EXPECT_TRUE(quad->isBillboard);
    EXPECT_EQ(quad->instanceCount, 8000);  // the pool's block
    // Billboards are painted white by their prelight, alpha kept.
    const auto& prelit = quad->instances[0].atomic->geometry()->prelit[0];
    EXPECT_EQ(prelit, (scene::RGBA{255, 255, 255, 40}));
    auto crowd = create("oak", 9000);
    ASSERT_TRUE(crowd);
    EXPECT_EQ(crowd->instanceCount, 3000);
    EXPECT_EQ(crowd->instances.size(), 3000u);
}

TEST_F(AnimatedTreesTest, SectorsBorrowAndReturnInstances) {
    writeModel("oak", *coursegen::boxProp("bark", {1, 4, 1}));
    auto tree = create("oak", 4);
    ASSERT_TRUE(tree);
    auto sector = scene::Clump::create();
    sector->setFrame(scene::Frame::create());
    // Record positions are relative to the sector's frame. With the sector at x = 100, the record
    // at x = 2 must end up at x = 102.
    sector->frame()->translate({100, 0, 0}, scene::CombineOp::Replace);
    const V3d positions[5] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    // Scales are percentages: 200 makes the copy's up vector 2 long.
    const int scales[5] = {100, 200, 100, 50, 0};
    // Five records on a pool of four: one more clone, all placed.
    EXPECT_EQ(tree->AttachInstances(sector.get(), 5, 0, positions, nullptr, scales, nullptr), 5);
    EXPECT_EQ(tree->instanceCount, 5);
    EXPECT_EQ(tree->attachedCount, 5);
    EXPECT_EQ(tree->instances[1].frame->matrix().pos, (V3d{102, 0, 0}));
    EXPECT_NEAR(scene::length(tree->instances[1].frame->matrix().up), 2, 1e-4);
    // Records already placed count: attaching again places nothing more.
    EXPECT_EQ(tree->AttachInstances(sector.get(), 5, 5, positions, nullptr, scales, nullptr), 10);
    EXPECT_EQ(tree->attachedCount, 5);

    auto other = scene::Clump::create();
    other->setFrame(scene::Frame::create());
    // All five copies are lent to the first sector, so this record needs a sixth. That sets the
    // peak, which must still read 6 after the copies have gone back.
    EXPECT_EQ(tree->AttachInstances(other.get(), 1, 0, positions, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(tree->mostAttached, 6);
    // Detaching returns exactly the sector's copies, their scale undone.
    EXPECT_EQ(tree->DetachInstances(sector.get()), 5);
    EXPECT_EQ(tree->attachedCount, 1);
    // Copies 1 and 3 were scaled to 200 and 50 per cent. Both must be back at length 1, or the
    // next sector to borrow them would inherit the old size.
    EXPECT_NEAR(scene::length(tree->instances[1].frame->matrix().up), 1, 1e-4);
    EXPECT_NEAR(scene::length(tree->instances[3].frame->matrix().up), 1, 1e-4);
    EXPECT_EQ(tree->instances[1].scalePercent, 0);
    // The first call cleared the sector's ownership, so a repeated detach finds nothing and is
    // harmless.
    EXPECT_EQ(tree->DetachInstances(sector.get()), 0);
    EXPECT_EQ(tree->mostAttached, 6);
}

TEST_F(AnimatedTreesTest, VariantNumbersChooseTheirGroups) {
    writeModel("oak", *coursegen::boxProp("oak_a", {1, 4, 1}));
    for (const char* file : {"oak_a01.dds", "oak_a02.dds"}) writeTexture(file);
    auto tree = create("oak", 4);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->instancesPerVariant, 2);
    auto sector = scene::Clump::create();
    sector->setFrame(scene::Frame::create());
    const V3d positions[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const int variants[3] = {2, 2, 2};  // three of group 1, which holds two: it grows
    EXPECT_EQ(tree->AttachInstances(sector.get(), 3, 0, positions, nullptr, nullptr, variants), 3);
    EXPECT_EQ(tree->instancesPerVariant, 3);
    EXPECT_EQ(tree->instanceCount, 6);
    // Growing one group grows them all, so that indices stay regular: two groups of 3 make 6
    // copies, and the second group now starts at index 3. Only that group has owners.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(tree->instances[k].owner != nullptr, k >= 3) << k;
}

TEST_F(AnimatedTreesTest, GrassTurnsATenthAFrameAndHidesBeyondTwoHundredFeet) {
    writeModel("grass", *billboard("grass"));
    auto grass = create("grass", 30, true);
    ASSERT_TRUE(grass);
    ASSERT_TRUE(grass->isBillboard);
    auto sector = scene::Clump::create();
    sector->setFrame(scene::Frame::create());
    std::vector<V3d> positions(30, V3d{10, 0, 0});
    // Copy 7 alone stands beyond the 200 ft limit; the other 29 are near.
    positions[7] = {250, 0, 0};
    const std::vector<V3d> ups(30, V3d{0, 1, 0});
    grass->AttachInstances(sector.get(), 30, 0, positions.data(), ups.data(), nullptr, nullptr);
    grass->billboardCamera = camera.get();
    lookFromFront(0);
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_EQ(grass->frameSlice, frame);
        // `auto` takes the matrix by value, so `before` keeps the old state while the update
        // changes the frame.
        const auto before = grass->instances[frame].frame->matrix();
        grass->UpdateBillboards();
        // This frame's three copies (frame, frame + 10, frame + 20) turned; the next not.
        if (frame != 7) {
            EXPECT_NE(grass->instances[frame].frame->matrix(), before) << frame;
        }
        // The last frame is left out because copy 10 belongs to slice 0 and was already turned in
        // the first frame.
        if (frame < 9) {
            EXPECT_EQ(grass->instances[frame + 1].frame->matrix().at, (V3d{0, 0, 1})) << frame;
        }
    }
    EXPECT_EQ(grass->frameSlice, 0);
    EXPECT_EQ(grass->instances[7].visible, 0);
    // Copy 17 is handled in the same frame as copy 7 but stands near, which shows that visibility
    // is decided per copy and not per slice.
    EXPECT_EQ(grass->instances[17].visible, 1);
}

TEST_F(AnimatedTreesTest, InstancesDrawTintedAndCulledAndAreListed) {
    writeModel("oak", *coursegen::boxProp("bark", {1, 1, 1}));
    auto tree = create("oak", 3);
    ASSERT_TRUE(tree);
    auto sector = scene::Clump::create();
    sector->setFrame(scene::Frame::create());
    const V3d positions[3] = {{0, 0, 0}, {0, 0, 500}, {0, 0, -50}};  // in view, past the far clip, behind
    tree->AttachInstances(sector.get(), 3, 0, positions, nullptr, nullptr, nullptr);
    lookFromFront(10);
    std::vector<scene::Atomic*> drawn;
    picture([&] { tree->RenderInstances(sector.get(), {255, 255, 255, 255}, camera.get(), &drawn); });
    EXPECT_EQ(drawn, (std::vector<scene::Atomic*>{tree->instances[0].atomic.get()}));
    // The pass must leave these two states at 0, or whatever is drawn next would inherit them.
    EXPECT_EQ(renderer().states.alphaTestReference, 0);
    EXPECT_EQ(renderer().states.depthBias, 0);
    // A translucent tint below half is drawn but not listed, and tints the materials.
    drawn.clear();
    picture([&] { tree->RenderInstances(sector.get(), {255, 0, 0, 100}, camera.get(), &drawn); });
    EXPECT_TRUE(drawn.empty());
    const auto& geometry = *tree->instances[0].atomic->geometry();
    EXPECT_TRUE(geometry.flags & scene::geometry_flag::ModulateMaterialColor);
    // The tint is written to the geometry's material, and the copies of this pool share that
    // geometry, so it stays there until another pass sets it.
    EXPECT_EQ(geometry.materials[0]->color, (scene::RGBA{255, 0, 0, 100}));
    // Without a sector every attached copy is drawn and listed.
    drawn.clear();
    // Without a camera there is no view test either, so the copies behind the viewer and past the
    // far clip are drawn too.
    picture([&] { tree->RenderInstances(nullptr, {255, 255, 255, 255}, nullptr, &drawn); });
    EXPECT_EQ(drawn.size(), 3u);
}

}  // namespace
}  // namespace mv2::world::testing
