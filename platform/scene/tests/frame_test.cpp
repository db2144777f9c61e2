/*
 * Checks how a tree of frames places its members and how attached objects learn of changes. A
 * parent owns its children, and ltm() carries a frame's own matrix through those of its ancestors,
 * so an edit near the root shows in the whole subtree. A frame object hangs on one frame and gets
 * frameMoved() when that frame or one above it moves. Cloning, walking and named user data are
 * tested on small trees of the same kind.
 */
#include "platform/scene/frame.h"

#include "platform/scene/tests/scene_expect.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {
using testing::expectNear;

struct CountingObject : FrameObject {
    FrameObjectKind kind() const override { return FrameObjectKind::Other; }
    void frameMoved() override { ++moves; }
    int moves = 0;
};

TEST(FrameTest, WorldMatrixFollowsTheChainAndItsChanges) {
    auto root = Frame::create();
    root->translate({10, 0, 0}, CombineOp::Replace);
    root->rotate({0, 1, 0}, 90, CombineOp::Pre);
    Frame& child = root->addChild(Frame::create());
    child.translate({1, 0, 0}, CombineOp::Replace);
    Frame& grandchild = child.addChild(Frame::create());
    grandchild.translate({0, 2, 0}, CombineOp::Replace);

    // The child's offset is along the parent's right axis, which points down -z.
    expectNear(child.ltm().pos, {10, 0, -1});
    expectNear(grandchild.ltm().pos, {10, 2, -1});

    // Moving the root by editing its matrix directly reaches the whole subtree.
    root->matrix().pos = {0, 0, 0};
    expectNear(grandchild.ltm().pos, {0, 2, -1});

    // Ownership passes to the caller here, so taken must stay alive while child and grandchild are
    // still used. With no parent left, the child's own {1, 0, 0} is its world position, and the
    // grandchild adds {0, 2, 0} to it unturned.
    std::unique_ptr<Frame> taken = child.removeFromParent();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(root->children().empty());
    expectNear(grandchild.ltm().pos, {1, 2, 0});
}

TEST(FrameTest, TranslateAndRotateInEachOrder) {
    auto frame = Frame::create();
    frame->rotate({0, 1, 0}, 90, CombineOp::Replace);
    frame->translate({5, 0, 0}, CombineOp::Post);
    frame->translate({1, 0, 0}, CombineOp::Pre);  // along its own right axis
    expectNear(frame->matrix().pos, {5, 0, -1});
    // A turn of -90 sends x to z and z to -x, and post applies it to the position too: {5, 0, -1}
    // becomes {1, 0, 5}, while right goes from {0, 0, -1} back to {1, 0, 0}.
    frame->rotate({0, 1, 0}, -90, CombineOp::Post);  // swings round the world origin
    expectNear(frame->matrix().pos, {1, 0, 5});
    expectNear(frame->matrix().right, {1, 0, 0});
    frame->scale({2, 2, 2}, CombineOp::Pre);
    expectNear(frame->matrix().right, {2, 0, 0});
    expectNear(frame->matrix().pos, {1, 0, 5});
}

TEST(FrameTest, ObjectsHearOfMovesOfTheirFramesAndAbove) {
    auto root = Frame::create();
    Frame& child = root->addChild(Frame::create());
    CountingObject onRoot, onChild, elsewhere;
    onRoot.setFrame(root.get());
    onChild.setFrame(&child);
    // Counting from here keeps any calls made while attaching out of the comparisons below.
    const int rootBefore = onRoot.moves, childBefore = onChild.moves;

    root->translate({1, 0, 0}, CombineOp::Post);
    EXPECT_EQ(onRoot.moves, rootBefore + 1);
    EXPECT_EQ(onChild.moves, childBefore + 1);
    // An update started at the child does not climb: the root's object keeps its count.
    child.updateObjects();
    EXPECT_EQ(onRoot.moves, rootBefore + 1);
    EXPECT_EQ(onChild.moves, childBefore + 2);

    int visited = 0;
    // The walk covers objects on the root itself and does not descend, so onChild must not turn
    // up.
    root->forAllObjects([&](FrameObject& o) {
        EXPECT_EQ(&o, &onRoot);
        ++visited;
        return true;
    });
    EXPECT_EQ(visited, 1);

    root.reset();  // a destroyed frame lets go of its objects
    EXPECT_EQ(onRoot.frame(), nullptr);
    EXPECT_EQ(onChild.frame(), nullptr);
}

TEST(FrameTest, CountCloneAndChildOrder) {
    auto root = Frame::create();
    for (int i = 0; i < 3; ++i) {
        Frame& c = root->addChild(Frame::create());
        c.translate({static_cast<float>(i), 0, 0}, CombineOp::Replace);
        c.userData().set("name", {std::string("part") + char('A' + i)});
    }
    root->children()[1]->addChild(Frame::create());
    // One root, three parts and the extra frame under the second part.
    EXPECT_EQ(root->count(), 5);

    const auto copy = root->cloneHierarchy();
    EXPECT_EQ(copy->count(), 5);
    ASSERT_EQ(copy->children().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy->children()[i]->matrix(), root->children()[i]->matrix());
        EXPECT_EQ(copy->children()[i]->userData().find("name")->firstString(), std::string("part") + char('A' + i));
        EXPECT_NE(copy->children()[i].get(), root->children()[i].get());
    }

    std::vector<std::string> seen;
    root->forAllChildren([&](Frame& c) {
        seen.emplace_back(c.userData().find("name")->firstString());
        return seen.size() < 2;  // stop after the second
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"partA", "partB"}));

    int depthFirst = 0;
    forEachFrameDepthFirst(*root, [&](Frame&) { ++depthFirst; });
    EXPECT_EQ(depthFirst, 5);
}

TEST(FrameTest, UserDataByName) {
    auto frame = Frame::create();
    frame->userData().set("name", {std::string("Wheel Front Left")});
    frame->userData().set("mass", {std::int32_t{3}, 1.5f});
    EXPECT_EQ(frame->userData().find("name")->firstString(), "Wheel Front Left");
    // An array holding only numbers yields an empty string, whereas an unknown name yields a null
    // pointer.
    EXPECT_EQ(frame->userData().find("mass")->firstString(), "");
    EXPECT_EQ(frame->userData().find("missing"), nullptr);
    // Setting an existing name replaces its array, so there are still two.
    frame->userData().set("name", {std::string("Hub_Front")});
    EXPECT_EQ(frame->userData().arrays().size(), 2u);
    EXPECT_TRUE(frame->userData().remove("name"));
    EXPECT_FALSE(frame->userData().remove("name"));
}

}  // namespace
}  // namespace mv2::scene
