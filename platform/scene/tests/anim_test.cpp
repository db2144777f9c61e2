/*
 * Checks how keyed clips pose skeletons of frames, how skin weights carry vertices along with
 * bones, and how UV animations move texture coordinates. The skeleton tests share one order of
 * calls: build a hierarchy from frames, attach it, set a clip and a time, then update the matrices
 * before reading them. The figures are small enough to work out by hand, and the clip used by
 * several tests is built anew on each call, so no test depends on another.
 */
#include "platform/scene/chunk.h"
#include "platform/scene/clump.h"
#include "platform/scene/hanim.h"
#include "platform/scene/skin.h"
#include "platform/scene/tests/scene_expect.h"
#include "platform/scene/uv_anim.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {
using testing::expectNear;

// Two bones: a root that slides 10 ft along x over 2 s, and a child 1 ft above it
// that turns a quarter about y.
std::shared_ptr<AnimClip> slideAndTurn() {
    // One track per bone, in the order of the hierarchy's nodes. Each key holds a time, a rotation
    // and a position relative to the parent bone.
    std::vector<std::vector<AnimKey>> tracks(2);
    tracks[0] = {{0, {}, {0, 0, 0}}, {2, {}, {10, 0, 0}}};
    // The position is the same in both keys, so only the turn changes and the child's distance
    // from its parent stays at 1 ft.
    tracks[1] = {{0, {}, {0, 1, 0}}, {2, Quat::fromAxisAngle({0, 1, 0}, 90), {0, 1, 0}}};
    return AnimClip::create(2, std::move(tracks));
}

TEST(AnimTest, ClipInterpolatesBetweenKeys) {
    const auto clip = slideAndTurn();
    ASSERT_TRUE(clip);
    // Time 1 is halfway between the keys at 0 and 2, so the slide is 10 * 0.5 = 5 and the quarter
    // turn below has reached 45 degrees.
    expectNear(clip->nodeMatrix(0, 1).pos, {5, 0, 0});
    expectNear(clip->nodeMatrix(1, 1).right, Matrix::rotation({0, 1, 0}, 45).right);
    // Times outside the keys hold the nearest end: -1 gives the first key and 9 the last, with no
    // extrapolation or looping at this level.
    expectNear(clip->nodeMatrix(0, -1).pos, {0, 0, 0});
    expectNear(clip->nodeMatrix(0, 9).pos, {10, 0, 0});
    // A clip without length is refused, and so is one whose track holds no keys.
    EXPECT_FALSE(AnimClip::create(0, {{{0, {}, {}}}}));
    EXPECT_FALSE(AnimClip::create(1, {{}}));
}

TEST(AnimTest, ClipFileRoundTripAndTruncation) {
    mv2::testing::TempDataRoot root;
    const auto path = (root.path() / "Rider-01.anm").string();
    ASSERT_TRUE(slideAndTurn()->writeFile(path));
    const auto back = AnimClip::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->numNodes(), 2);
    EXPECT_EQ(back->duration(), 2);
    // An interpolated value depends on both keys of the track, so it shows that times and
    // positions survived the file.
    expectNear(back->nodeMatrix(0, 1).pos, {5, 0, 0});

    MemoryWriteStream out;
    slideAndTurn()->streamWrite(out);
    auto bytes = out.take();
    // Drops the tail of the last value; the reader must give no clip at all instead of one with a
    // damaged final key.
    bytes.resize(bytes.size() - 3);
    MemoryReadStream in(bytes);
    EXPECT_FALSE(AnimClip::streamRead(in));
}

TEST(AnimTest, HierarchyPlaysAClipIntoItsBoneFrames) {
    auto model = Frame::create();
    Frame& root = model->addChild(Frame::create());
    root.setHAnimId(0);
    Frame& child = root.addChild(Frame::create());
    child.setHAnimId(1001);
    // The flag matters to the checks on root and child below: they read the pose back from the
    // frames, not only from the hierarchy's own matrices.
    const auto h = HAnimHierarchy::createFromFrames(root, hanim_flag::UpdateModellingMatrices);
    ASSERT_TRUE(h);
    ASSERT_EQ(h->numNodes(), 2);
    // The child has no children of its own, so it ends its branch and carries Pop. It has no later
    // sibling, so it needs no Push.
    EXPECT_EQ(h->nodes()[1].flags, hanim_node_flag::Pop);
    ASSERT_TRUE(h->attach(root));
    EXPECT_EQ(h->nodes()[1].frame, &child);
    ASSERT_TRUE(h->setCurrentAnim(slideAndTurn()));

    h->addAnimTime(2.5f);  // loops to 0.5 s
    EXPECT_FLOAT_EQ(h->currentTime(), 0.5f);
    // Sets the time outright, replacing the 0.5 s left by the looped advance.
    h->setCurrentTime(1);
    h->updateMatrices();
    expectNear(root.matrix().pos, {5, 0, 0});
    // The child's own offset (0, 1, 0) is added to the root's slide (5, 0, 0). The hierarchy's
    // matrix for the same bone must agree with the frame.
    expectNear(child.ltm().pos, {5, 1, 0});
    expectNear(h->matrices()[1].pos, {5, 1, 0});
    expectNear(h->matrices()[1].right, Matrix::rotation({0, 1, 0}, 45).right);

    // A root bone on the model's own frame poses the skeleton, but the model stays
    // where it was placed and its parts move with it.
    {
        // Here the root bone and the model's placement share one frame, unlike above, where the
        // root bone hangs below the model's frame.
        auto own = Frame::create();
        own->setHAnimId(0);
        own->translate({100, 0, 0}, CombineOp::Replace);
        Frame& part = own->addChild(Frame::create());
        part.setHAnimId(1001);
        const auto bones = HAnimHierarchy::createFromFrames(*own, hanim_flag::UpdateModellingMatrices);
        ASSERT_TRUE(bones && bones->attach(*own));
        ASSERT_TRUE(bones->setCurrentAnim(slideAndTurn()));
        bones->setCurrentTime(1);
        bones->updateMatrices();
        expectNear(own->matrix().pos, {100, 0, 0});
        // 100 comes from the placement and 1 from the bone's offset; the root's slide of 5 is left
        // out of the frames.
        expectNear(part.ltm().pos, {100, 1, 0});
        expectNear(part.matrix().right, Matrix::rotation({0, 1, 0}, 45).right);
        // The hierarchy's own matrices do the reverse: they hold the slide of 5 and know nothing
        // of the placement at 100.
        expectNear(bones->matrices()[1].pos, {5, 1, 0});
    }

    // A skeleton kept beyond its frames lets go of them.
    {
        auto bones = Frame::create();
        bones->setHAnimId(0);
        auto kept = HAnimHierarchy::createFromFrames(*bones);
        // The frame now holds the hierarchy as well, while the local pointer keeps it alive once
        // the frame is gone.
        bones->setHierarchy(kept);
        ASSERT_TRUE(kept->attach(*bones));
        bones.reset();
        // Nodes point at frames without owning them, so a destroyed frame must clear its node's
        // pointer. The update that follows would otherwise write through a dangling one.
        EXPECT_EQ(kept->nodes()[0].frame, nullptr);
        kept->updateMatrices();
    }

    // A clip for another skeleton is refused.
    std::vector<std::vector<AnimKey>> one(1, {{0, {}, {}}});
    // One track cannot drive two nodes, so the track count has to match the skeleton.
    EXPECT_FALSE(h->setCurrentAnim(AnimClip::create(1, std::move(one))));
}

TEST(AnimTest, PushAndPopRebuildBranches) {
    // root -> A -> (A1, A2), root -> B
    auto root = Frame::create();
    root->setHAnimId(0);
    Frame& a = root->addChild(Frame::create());
    a.setHAnimId(1);
    a.translate({1, 0, 0}, CombineOp::Replace);
    Frame& a1 = a.addChild(Frame::create());
    a1.setHAnimId(2);
    a1.translate({0, 1, 0}, CombineOp::Replace);
    Frame& a2 = a.addChild(Frame::create());
    a2.setHAnimId(3);
    a2.translate({0, 2, 0}, CombineOp::Replace);
    Frame& b = root->addChild(Frame::create());
    b.setHAnimId(4);
    b.translate({0, 0, 3}, CombineOp::Replace);
    const auto h = HAnimHierarchy::createFromFrames(*root);
    ASSERT_EQ(h->numNodes(), 5);
    // Push marks a node with a later sibling, Pop a node without children. A has both children and
    // a sibling, so Push alone; A1 is a leaf followed by A2, so both; A2 and B are leaves that
    // come last, so Pop alone.
    const std::uint32_t expected[5] = {0, hanim_node_flag::Push, hanim_node_flag::Push | hanim_node_flag::Pop,
                                       hanim_node_flag::Pop, hanim_node_flag::Pop};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h->nodes()[i].flags, expected[i]) << i;
    ASSERT_TRUE(h->attach(*root));
    h->updateMatrices();  // no clip: the frames' own matrices are the pose
    expectNear(h->matrices()[2].pos, {1, 1, 0});
    // A2 starts again from A: (1, 0, 0) + (0, 2, 0). Had A1's matrix been kept as the parent, y
    // would be 3. In the same way B must come out without A's shift along x.
    expectNear(h->matrices()[3].pos, {1, 2, 0});
    expectNear(h->matrices()[4].pos, {0, 0, 3});
}

TEST(AnimTest, UVAnimationDictionaryRoundTripAndPlayback) {
    auto dictionary = UVAnimDictionary::create();
    UVTransform shifted = kUVIdentity;
    shifted[4] = 1;  // one texture width along u
    dictionary->add(std::make_shared<UVAnim>("spokes", 2.0f, std::vector<UVKey>{{0, kUVIdentity}, {2, shifted}}));
    MemoryWriteStream out;
    // Puts a foreign chunk in front, so the dictionary reader has to pass over it to find its own.
    writeStringChunk(out, "skipped");
    ASSERT_TRUE(dictionary->streamWrite(out));
    MemoryReadStream in(out.bytes());
    const auto back = UVAnimDictionary::streamRead(in);
    ASSERT_TRUE(back);
    const auto spokes = back->find("spokes");
    ASSERT_TRUE(spokes);
    spokes->setTime(0.5f);
    // 0.5 s of 2 s is a quarter of the way, so the shift is 0.25 of a texture width.
    EXPECT_FLOAT_EQ(spokes->transform()[4], 0.25f);
    spokes->addTime(2);  // loops
    EXPECT_FLOAT_EQ(spokes->time(), 0.5f);
    EXPECT_FALSE(back->find("missing"));

    // Taking the bytes empties the writer that the first reader only views, so that reader must
    // not be used from here on.
    auto bytes = out.take();
    bytes.resize(bytes.size() - 6);
    MemoryReadStream cut(bytes);
    EXPECT_FALSE(UVAnimDictionary::streamRead(cut));
}

}  // namespace
}  // namespace mv2::scene

namespace mv2::scene {
namespace {

TEST(SkinTest, PosedVerticesFollowTheirWeightedBones) {
    Skin skin;
    skin.boneCount = 2;
    // Each vertex has four bone slots. The first follows bone 0, the second bone 1, and the third
    // both equally; the unused slots name bone 0 but weigh nothing.
    skin.boneIndices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    skin.weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}};
    // Bind pose: bone 0 at the origin, bone 1 two feet up.
    skin.inverseBindMatrices = {Matrix::identity(), Matrix::translation({0, -2, 0})};
    const std::vector<V3d> vertices = {{1, 0, 0}, {1, 2, 0}, {1, 1, 0}};
    // Pose: bone 1 turned a quarter about z at its joint, bone 0 still.
    Matrix bone1 = Matrix::rotation({0, 0, 1}, 90);
    // The rotation alone would leave the joint at the origin; this puts it back two feet up, where
    // the bind pose has it.
    bone1.pos = {0, 2, 0};
    const auto posed = skin.poseVertices(vertices, {Matrix::identity(), bone1});
    ASSERT_EQ(posed.size(), 3u);
    testing::expectNear(posed[0], {1, 0, 0});
    // The inverse bind matrix takes (1, 2, 0) to (1, 0, 0), the turn makes it (0, 1, 0), and the
    // joint lifts it to (0, 3, 0).
    testing::expectNear(posed[1], {0, 3, 0});
    // Bone 0 leaves the vertex at (1, 1, 0) and bone 1 carries it to (1, 3, 0); equal weights give
    // the midpoint (1, 2, 0).
    testing::expectNear(posed[2], (V3d{1, 1, 0} + V3d{1, 3, 0}) * 0.5f);
    // Fewer matrices than bones gives an empty result, not a partly posed one.
    EXPECT_TRUE(skin.poseVertices(vertices, {Matrix::identity()}).empty());
}

}  // namespace
}  // namespace mv2::scene

namespace mv2::scene {
namespace {

TEST(SkinTest, BoneTransformsBringWorldSpaceBonesBackToTheModel) {
    Skin skin;
    skin.boneCount = 1;
    skin.boneIndices = {{0, 0, 0, 0}};
    skin.weights = {{1, 0, 0, 0}};
    skin.inverseBindMatrices = {Matrix::translation({0, -1, 0})};
    // A ragdoll's bone in world space, for a model placed 10 ft along x.
    const Matrix modelToWorld = Matrix::translation({10, 0, 0});
    // The bone ends up at (10, 3, 0): 3 ft up in the model, then moved with the model along x.
    const Matrix boneInWorld = multiply(Matrix::translation({0, 3, 0}), modelToWorld);
    const Matrix worldToModel = *invert(modelToWorld);
    std::vector<Matrix> out;
    ASSERT_TRUE(skin.boneTransforms({boneInWorld}, &worldToModel, out));
    // The vertex 1 ft up in the bind pose stands 3 ft up in the model's own space.
    testing::expectNear(transformPoint({0, 1, 0}, out[0]), {0, 3, 0});
    // Without the matrix back to the model the result stays in world space, so the same vertex
    // keeps the model's 10 ft.
    ASSERT_TRUE(skin.boneTransforms({boneInWorld}, nullptr, out));
    testing::expectNear(transformPoint({0, 1, 0}, out[0]), {10, 3, 0});
    // A missing bone matrix is refused and the output emptied, so matrices from the previous call
    // cannot be mistaken for new ones.
    EXPECT_FALSE(skin.boneTransforms({}, nullptr, out));
    EXPECT_TRUE(out.empty());
}

TEST(SkinTest, AClonedClumpPlaysItsOwnSkeleton) {
    // root -> pelvis (bone 0, carries the skeleton) -> leg (bone 1); the skinned atomic hangs on root.
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    Frame& pelvis = clump->frame()->addChild(Frame::create());
    pelvis.setHAnimId(0);
    Frame& leg = pelvis.addChild(Frame::create());
    leg.setHAnimId(1001);
    leg.translate({0, -1, 0}, CombineOp::Replace);
    auto skeleton = HAnimHierarchy::createFromFrames(pelvis, hanim_flag::UpdateModellingMatrices);
    pelvis.setHierarchy(skeleton);
    ASSERT_TRUE(skeleton->attach(pelvis));
    // Two atomics share one skeleton, so that the copy can be checked for sharing one as well
    // instead of making one per atomic.
    for (int i = 0; i < 2; ++i) {
        auto atomic = Atomic::create(Geometry::create());
        atomic->setFrame(clump->frame());
        atomic->hierarchy = skeleton;
        clump->addAtomic(std::move(atomic));
    }

    const auto copy = clump->clone();
    const auto& twin = copy->atomics()[0]->hierarchy;
    ASSERT_TRUE(twin);
    EXPECT_NE(twin, skeleton);
    EXPECT_EQ(twin, copy->atomics()[1]->hierarchy) << "one skeleton per copy, shared as in the source";
    EXPECT_EQ(twin, copy->frame()->children()[0]->hierarchy()) << "the copy's pelvis carries it";
    const Frame* copiedLeg = copy->frame()->children()[0]->children()[0].get();
    // The copied nodes must point at the copy's frames; links to the source's would make both
    // clumps move the same bones.
    EXPECT_EQ(twin->nodes()[1].frame, copiedLeg);

    // Each plays its own clip into its own frames.
    std::vector<std::vector<AnimKey>> tracks(2);
    tracks[0] = {{0, {}, {0, 0, 0}}, {1, {}, {4, 0, 0}}};
    // Both keys repeat the leg's offset, because a clip's key replaces the frame's own position.
    tracks[1] = {{0, {}, {0, -1, 0}}, {1, {}, {0, -1, 0}}};
    ASSERT_TRUE(twin->setCurrentAnim(AnimClip::create(1, std::move(tracks))));
    twin->setCurrentTime(0.5f);
    twin->updateMatrices();
    // Halfway through, the pelvis has slid 2 of its 4 ft, and the leg hangs 1 ft below it.
    expectNear(copiedLeg->ltm().pos, {2, -1, 0});
    expectNear(leg.ltm().pos, {0, -1, 0});
    // The source was never updated, so this is still the starting position, not the leg's (0, -1,
    // 0).
    expectNear(skeleton->matrices()[1].pos, {0, 0, 0});  // the source's pose is untouched
}

TEST(AnimTest, AMaterialAppliesEveryUVAnimationInOrder) {
    UVTransform doubled = kUVIdentity;
    doubled[0] = doubled[3] = 2;  // twice the tiling
    UVTransform moved = kUVIdentity;
    moved[4] = 1;  // one texture width along u
    auto material = Material::create();
    // The first animation has a single key and so holds its doubling at any time; only the second
    // one moves.
    material->uvAnims = {std::make_shared<UVAnim>("tiles", 1.0f, std::vector<UVKey>{{0, doubled}}),
                         std::make_shared<UVAnim>("flow", 2.0f, std::vector<UVKey>{{0, kUVIdentity}, {2, moved}})};
    // Applies the transform by hand: elements 0 to 3 scale and turn, 4 and 5 shift.
    const auto at = [&](float u, float v) {
        const UVTransform t = material->uvTransform();
        return std::pair{t[0] * u + t[2] * v + t[4], t[1] * u + t[3] * v + t[5]};
    };
    EXPECT_EQ(at(0.5f, 0.5f), (std::pair{0.5f, 0.5f})) << "without the effect the coordinates stay";
    material->effects = material_effect::UVAnimation;
    // One call sets the time of every animation. The second is then halfway through its 2 s, which
    // shifts u by 0.5.
    material->setUVAnimTime(1);
    // Tiled first, then moved half a width: (0.5, 0.25) -> (1.0, 0.5) -> (1.5, 0.5).
    const auto [u, v] = at(0.5f, 0.25f);
    // This value depends on the order: moving first and tiling second would give (0.5 + 0.5) * 2 =
    // 2.
    EXPECT_FLOAT_EQ(u, 1.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_FLOAT_EQ(material->uvAnims[1]->time(), 1);
}

}  // namespace
}  // namespace mv2::scene
