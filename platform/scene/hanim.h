#pragma once

#include "platform/scene/anim_clip.h"
#include "platform/scene/frame.h"

#include <memory>
#include <optional>
#include <vector>

namespace mv2::scene {

class Stream;

namespace hanim_flag {
constexpr std::uint32_t UpdateModellingMatrices = 0x1000;  // the clip's pose is written into the bone frames
constexpr std::uint32_t UpdateLtms = 0x2000;               // ... and their world matrices follow
constexpr std::uint32_t LocalSpaceMatrices = 0x4000;       // `matrices` holds local poses only
}  // namespace hanim_flag

// Node flags tie the flat, depth-first bone list back into a tree: Push keeps
// the node's parent for a later sibling, Pop returns to the kept parent after a leaf.
namespace hanim_node_flag {
constexpr std::uint32_t Pop = 0x1;
constexpr std::uint32_t Push = 0x2;
}  // namespace hanim_node_flag

struct HAnimNode {
    std::int32_t id = 0;
    std::uint32_t flags = 0;
    Frame* frame = nullptr;  // the bone's frame once attached
};

// A skeleton that plays animation clips: its bones in depth-first order, the
// current clip and time, and the bone matrices of the current pose (each bone's
// placement in the space of the hierarchy's root bone's parent), which skinning
// and the bone trees read.
class HAnimHierarchy {
public:
    static std::shared_ptr<HAnimHierarchy> create(std::vector<HAnimNode> nodes, std::uint32_t flags = 0);
    // The bones of a frame tree: every frame from `root` down that has a bone id,
    // with the push and pop flags its place in the tree gives.
    static std::shared_ptr<HAnimHierarchy> createFromFrames(Frame& root, std::uint32_t flags = 0);

    std::uint32_t flags = 0;
    // Where `matrices` place the bones. Skeleton: in the space of the root bone's
    // parent, as updateMatrices writes them; skinning places the result with the
    // atomic's frame. World: in world space, as a ragdoll writes them from its bodies;
    // skinning then takes them as they are and the atomic's frame no longer moves the
    // model. updateMatrices puts the hierarchy back into skeleton space.
    enum class BoneSpace { Skeleton, World };
    BoneSpace boneSpace = BoneSpace::Skeleton;

    const std::vector<HAnimNode>& nodes() const { return nodes_; }
    int numNodes() const { return static_cast<int>(nodes_.size()); }
    int nodeIndex(std::int32_t id) const;
    const std::vector<Matrix>& matrices() const { return matrices_; }
    // Writable, for a ragdoll that places the bones itself between updates (in world
    // space: set boneSpace to World); skinning then follows what it wrote.
    std::vector<Matrix>& matrices() { return matrices_; }

    // Finds each bone's frame below (and including) `root` by its bone id. False
    // when a bone has no frame; the bones found stay attached.
    bool attach(Frame& root);
    void detach();

    // A clip for this skeleton (as many tracks as bones); false for another one.
    bool setCurrentAnim(AnimClipPtr clip);
    const AnimClipPtr& currentAnim() const { return clip_; }
    void setCurrentTime(float time);
    // Advances the time, looping over the clip's duration.
    void addAnimTime(float dt);
    float currentTime() const { return time_; }

    // Works out the pose at the current time. With UpdateModellingMatrices the pose
    // goes into the bone frames too, except a bone frame that has no parent (a model's
    // own frame), which keeps its placement.
    void updateMatrices();

    // A copy with the same bones and clip, attached to no frames.
    std::shared_ptr<HAnimHierarchy> cloneDetached() const;

    bool streamWrite(Stream& stream) const;
    static std::shared_ptr<HAnimHierarchy> streamRead(Stream& stream);

private:
    std::vector<HAnimNode> nodes_;
    std::vector<Matrix> matrices_;
    std::vector<Matrix> stack_;  // updateMatrices' parents, kept to spare an allocation per update
    AnimClipPtr clip_;
    float time_ = 0;
};

}  // namespace mv2::scene
