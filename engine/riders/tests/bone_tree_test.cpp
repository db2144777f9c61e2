/*
 * These tests build small skinned skeletons in memory, let `EIBoneTree::Create` turn them into a
 * tree, and check the masses, boxes, lengths, links and relative matrices it derives.
 * `makeSkeleton` does the building: it turns a list of bones into frames, bind matrices and
 * box-shaped skin, then makes the hierarchy and from that the tree. The list has to run from the
 * top bone down, since a bone looks up its parent among those already built.
 */
#include "engine/riders/bone_tree.h"
#include "platform/scene/atomic.h"
#include "platform/scene/geometry.h"
#include "platform/scene/skin.h"
#include "tools/coursegen/model_parts.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv2::riders {
namespace {
using namespace mv2::scene;

// One bone of a hand-made skeleton: its node id, its parent's index (-1 for the
// top bone), its place in the parent, and the box of skin vertices it moves
// (centre and half sizes in the bone's own space; no vertices when `half` is 0).
struct BoneSpec {
    int id;
    int parent;
    V3d offset;
    V3d centre, half;
};

// A skinned model whose skeleton and vertices are the ones given, each vertex moved by
// one bone alone.
struct Skeleton {
    // The three are kept together so that the model and its hierarchy live as long as the tree
    // made from them.
    std::unique_ptr<Clump> clump;
    std::shared_ptr<HAnimHierarchy> hierarchy;
    std::unique_ptr<EIBoneTree> tree;
};

Skeleton makeSkeleton(const std::vector<BoneSpec>& bones, float totalMass = 160) {
    Skeleton s;
    s.clump = Clump::create();
    s.clump->setFrame(Frame::create());
    std::vector<Frame*> frames;
    std::vector<Matrix> bind;
    auto g = Geometry::create(geometry_flag::Positions);
    g->materials = {coursegen::texturedMaterial("skin")};
    g->skin = std::make_shared<Skin>();
    g->skin->boneCount = static_cast<int>(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const BoneSpec& b = bones[i];
        // The parent is found by its place in the list, so it must come before its children. The
        // top bone hangs on the clump's own frame.
        Frame& parent = b.parent < 0 ? *s.clump->frame() : *frames[b.parent];
        Frame& frame = parent.addChild(Frame::create());
        frame.translate(b.offset, CombineOp::Replace);
        frame.setHAnimId(b.id);
        frames.push_back(&frame);
        // The place in the parent is combined with the parent's bind matrix, which gives the
        // bone's place in the model. A bone 1 up under a parent 1 up ends at height 2.
        bind.push_back(multiply(frame.matrix(), b.parent < 0 ? Matrix::identity() : bind[b.parent]));
        g->skin->inverseBindMatrices.push_back(*invert(bind.back()));
        // The box is given in the bone's space but skin vertices are stored in the model's, so its
        // centre goes through the bind matrix. Only `half.x` is tested: a bone with 0 there gets
        // no vertices, whatever y and z say.
        if (b.half.x > 0) coursegen::addBox(*g, transformPoint(b.centre, bind.back()), b.half, 0, static_cast<int>(i));
    }
    auto atomic = Atomic::create(std::move(g));
    atomic->setFrame(s.clump->frame());
    s.clump->addAtomic(std::move(atomic));
    // The hierarchy is read from the first frame downwards, so the first bone in the list has to
    // be the top one.
    s.hierarchy = HAnimHierarchy::createFromFrames(*frames.front());
    s.hierarchy->attach(*frames.front());
    s.hierarchy->updateMatrices();
    s.tree = EIBoneTree::Create(*s.clump, s.hierarchy, 0, totalMass);
    return s;
}

// A node of the tree by bone number, or null.
const EIBoneNode* findNode(const EIBoneNode& node, int id) {
    // Searches depth first and gives the first match.
    if (node.id == id) return &node;
    for (int i = 0; i < node.childCount; ++i)
        if (const EIBoneNode* found = findNode(*node.children[i], id)) return found;
    return nullptr;
}

TEST(BoneTree, MassesAreVolumeSharesWithSmallBonesCountedAsATwentiethOfACubicFoot) {
    // Volumes 0.01 and 0.09: the sum counts the first as 0.05, so S = 0.14.
    const Skeleton s = makeSkeleton({
        {0, -1, {}, {}, {0.05f, 0.05f, 0.5f}},
        {2000, 0, {0, 1, 0}, {}, {0.15f, 0.15f, 0.5f}},
    });
    ASSERT_TRUE(s.tree);
    // The small bone is raised to 0.05 in the sum only; its own share still uses 0.01. The two
    // masses therefore add up to 114.29 and not to the 160 passed in.
    EXPECT_NEAR(s.tree->massShares[0], 0.01f / 0.14f * 160, 0.01f);  // 11.43
    EXPECT_NEAR(s.tree->massShares[1], 0.09f / 0.14f * 160, 0.01f);  // 102.86
    // In each box the largest x, y and z come first and the smallest follow, so entries 0 and 3
    // span x and entry 4 is the lowest y. The bone sits 1 up in its parent, so in model space that
    // last value would be 0.85 instead of -0.15.
    EXPECT_NEAR(s.tree->extents[1][0] - s.tree->extents[1][3], 0.3f, 1e-5f) << "boxes lie in the bone's space";
    EXPECT_NEAR(s.tree->extents[1][4], -0.15f, 1e-5f);
}

TEST(BoneTree, TheTopBoneAtIndexZeroGetsAStandInThatCarriesTheLimbs) {
    const Skeleton s = makeSkeleton({
        {0, -1, {}, {}, {0.3f, 0.3f, 0.3f}},
        {2000, 0, {-0.5f, 0, 0}, {}, {0.2f, 0.2f, 0.2f}},
        {3002, 1, {0, -1, 0}, {}, {0.2f, 0.2f, 0.2f}},
        {4000, 0, {0.5f, 0, 0}, {}, {0.2f, 0.2f, 0.2f}},
    });
    ASSERT_TRUE(s.tree && s.tree->root);
    const EIBoneNode& root = *s.tree->root;
    EXPECT_EQ(root.id, 0);
    // The root keeps number 0 and has one child, an added node with number 1. The limbs hang on
    // that node, so code walking the tree meets one more level than the skeleton has.
    ASSERT_EQ(root.childCount, 1);
    const EIBoneNode& top = *root.children[0];
    EXPECT_EQ(top.id, 1);
    EXPECT_EQ(top.animBoneIndex, 0) << "over the same skeleton entry";
    ASSERT_EQ(top.childCount, 2);
    EXPECT_EQ(top.children[0]->id, 2);
    EXPECT_EQ(top.children[1]->id, 4);
    ASSERT_EQ(top.children[0]->childCount, 1);
    EXPECT_EQ(top.children[0]->children[0]->id, 3);
    EXPECT_EQ(top.children[0]->children[0]->animBoneIndex, 2);
}

TEST(BoneTree, ABoneWithNearerChildrenIsAsLongAsTheFarthestOneExceptBoneEight) {
    // A bone 2 ft long in x whose child joins it 0.5 ft along.
    for (const auto& [number, length] : {std::pair{7, 0.5f}, std::pair{8, 2.0f}}) {
        SCOPED_TRACE(number);
        const Skeleton s = makeSkeleton({
            {0, -1, {}, {}, {0.3f, 0.3f, 0.3f}},
            {number * 1000, 0, {0, 1, 0}, {}, {1, 0.2f, 0.2f}},
            {9000 + number, 1, {0.5f, 0, 0}, {}, {0.1f, 0.1f, 0.1f}},
        });
        const EIBoneNode* node = findNode(*s.tree->root, number);
        ASSERT_TRUE(node);
        // The child joins at 0.5, so bone 7 is cut to that length, while bone 8 keeps the full 2
        // ft of its box.
        EXPECT_NEAR(node->length, length, 1e-5f);
        EXPECT_NEAR(findNode(*s.tree->root, 9)->length, 0.2f, 1e-5f) << "a leaf keeps its box's x size";
    }
}

TEST(BoneTree, ParentsComeFromThePushAndPopWalkAndMatricesAreRelative) {
    // 0 ─┬─ 1 ── 2
    //    └─ 3 ── 4
    const Skeleton s = makeSkeleton({
        {0, -1, {}, {}, {}},
        {2000, 0, {-1, 0, 0}, {}, {}},
        {3002, 1, {0, -1, 0}, {}, {}},
        {4000, 0, {1, 0, 0}, {}, {}},
        {5004, 3, {0, -2, 0}, {}, {}},
    });
    ASSERT_TRUE(s.tree);
    // One parent index per bone in list order. Bone 3 goes back to 0 after the branch 1, 2 has
    // ended, which a walk that only remembers the bone before would get wrong.
    const int expected[] = {-1, 0, 1, 0, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.tree->FindParentIndex(i), expected[i]) << i;
    // Index 5 is one past the last bone and gives the same -1 as the top bone.
    EXPECT_EQ(s.tree->FindParentIndex(5), -1);

    Matrix local;
    // Seen from its parent, bone 4 lies at its own offset. Seen from bone 0 the offsets on the way
    // add up: (1, 0, 0) + (0, -2, 0) = (1, -2, 0). An index outside the skeleton makes the call
    // return false.
    ASSERT_TRUE(s.tree->GetBoneMatrix(4, 3, local));
    EXPECT_NEAR(length(local.pos - V3d{0, -2, 0}), 0, 1e-5f);
    ASSERT_TRUE(s.tree->GetBoneMatrix(4, 0, local));
    EXPECT_NEAR(length(local.pos - V3d{1, -2, 0}), 0, 1e-5f);
    EXPECT_FALSE(s.tree->GetBoneMatrix(4, 7, local));
}

}  // namespace
}  // namespace mv2::riders
