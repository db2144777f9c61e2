#include "engine/world/visible_sectors.h"

#include <gtest/gtest.h>

#include <string>

namespace mv2::world::testing {
namespace {

using Nodes = std::vector<EISectorNode*>;

// A camera at the origin looking along +z, 90 degrees wide, seeing up to 1000 ft.
struct View {
    std::unique_ptr<scene::Frame> frame = scene::Frame::create();
    std::unique_ptr<gpu::Camera> camera = gpu::Camera::create();
    View() {
        camera->setFrame(frame.get());
        camera->nearClip = 0.1f;
        camera->farClip = 1000;
    }
};

// A node whose sphere and position stand at `at` (radius 10), in `state`.
std::unique_ptr<EISectorNode> node(std::uint32_t id, int state, V3d at = {0, 0, 500}) {
    auto n = std::make_unique<EISectorNode>();
    n->id = id;
    n->lodState = state;
    n->position = at;
    n->bounds = {at, 10};
    n->blend = 1;
    return n;
}

EISectorNode* addChild(EISectorNode& parent, int slot, std::unique_ptr<EISectorNode> child) {
    child->parent = &parent;
    parent.children[static_cast<std::size_t>(slot)] = std::move(child);
    parent.childCount = std::max(parent.childCount, slot + 1);
    return parent.children[static_cast<std::size_t>(slot)].get();
}

std::string ids(const Nodes& nodes) {
    std::string text;
    for (const EISectorNode* n : nodes) text += (text.empty() ? "" : " ") + std::to_string(n->id);
    return text;
}

TEST(VisibleSectors, OnlyNodesInViewAreListed) {
    View view;
    auto root = node(1, 0, {0, 0, -5000});  // state 0 is not tested: it hands over to its children
    EISectorNode* behind = addChild(*root, 0, node(2, 1, {0, 0, -500}));
    addChild(*behind, 0, node(20, 1));  // inside the view, but under a node that is not
    addChild(*root, 1, node(3, 1, {0, 0, 500}));
    // Sphere in view, position 10 ft beyond the far clip plus the radius: not listed.
    EISectorNode* far = addChild(*root, 2, node(4, 1));
    far->position = {0, 0, 1020};
    // Position just within reach horizontally, however high it lies: listed.
    EISectorNode* high = addChild(*root, 3, node(5, 1));
    high->position = {0, 5000, 1009};

    VisibleSectorLists lists;
    lists.draw.push_back(root.get());  // left from an earlier frame
    SelectVisibleSectors(root.get(), lists, *view.camera, 0);
    EXPECT_EQ(ids(lists.draw), "3 5");
    EXPECT_TRUE(lists.blend.empty());
    EXPECT_EQ(root->visible, 1);
    EXPECT_EQ(behind->visible, 0);
    EXPECT_EQ(behind->children[0]->visible, 0) << "never reached";
    EXPECT_EQ(far->visible, 0);

    SelectVisibleSectors(nullptr, lists, *view.camera, 0);
    EXPECT_EQ(ids(lists.draw), "3 5") << "without a root the lists stay as they are";
}

TEST(VisibleSectors, StatesFillTheDrawAndBlendLists) {
    struct Case {
        const char* name;
        int state;
        float blend;
        int insertionIndex;
        const char* draw;
        const char* blendList;
    };
    // A leading node 9 (state 1), then node 1 with children 2 and 3, which have
    // children 4 and 5, and 6.
    const Case cases[] = {
        {"draw", 1, 1, 0, "9 1", ""},
        {"draw with children after the insertion index", 3, 1, 0, "9 2 1 3", ""},
        {"draw with children, insertion index at the end", 3, 1, 1, "9 1 2 3", ""},
        {"fully this node", 2, 1, 0, "9 1", "2 3"},
        {"cross-fading", 2, 0.5f, 0, "9", "1 2 3"},
        {"fully this node, children placed", 4, 1, 1, "9 1 2 3", "2 3 4 5 6"},
        {"cross-fading, children placed", 4, 0.5f, 0, "9 4 5 6", "1 2 2 3 3"},
    };
    View view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = node(100, 0);
        addChild(*root, 0, node(9, 1));
        EISectorNode* subject = addChild(*root, 1, node(1, c.state));
        subject->blend = c.blend;
        EISectorNode* two = addChild(*subject, 0, node(2, 1));
        EISectorNode* three = addChild(*subject, 2, node(3, 1));  // slot 2, after an empty slot
        addChild(*two, 0, node(4, 1));
        addChild(*two, 1, node(5, 1));
        addChild(*three, 0, node(6, 1));
        two->inBlendList = true;

        VisibleSectorLists lists;
        SelectVisibleSectors(root.get(), lists, *view.camera, c.insertionIndex);
        EXPECT_EQ(ids(lists.draw), c.draw);
        EXPECT_EQ(ids(lists.blend), c.blendList);
        EXPECT_EQ(subject->inBlendList, c.blend != 1 && (c.state == 2 || c.state == 4));
        if (c.state == 2 || c.state == 4) {
            EXPECT_EQ(two->visible, 1);
            EXPECT_FALSE(two->inBlendList) << "children are marked out of the blend list";
        }
    }
}

}  // namespace
}  // namespace mv2::world::testing
