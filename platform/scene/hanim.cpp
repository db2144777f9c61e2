/*
 * Keeps a skeleton as a flat, depth-first bone list and works out its pose. The list comes from a
 * frame tree or a stream, and create checks it in both cases. After that a clip is set, the time
 * is set or advanced, and updateMatrices must run before the matrices show the new pose. Frames
 * are optional: attach links bones to them by id, and the links are plain pointers, so detach
 * before the frames go away.
 */
#include "platform/scene/hanim.h"

#include "platform/scene/chunk.h"

#include <cmath>

namespace mv2::scene {
namespace {

constexpr std::uint32_t kMaxNodes = 1024;

// Depth-first walk that lists the bone frames with the flags their place gives:
// Pop on a bone with no bone below it, Push on one that has a later sibling bone.
void listBones(Frame& frame, std::vector<HAnimNode>& nodes) {
    // A negative id marks a frame that is no bone; its children are still walked and may add
    // bones.
    const bool isBone = frame.hanimId() >= 0;
    std::size_t self = nodes.size();
    if (isBone) nodes.push_back({frame.hanimId(), 0, nullptr});
    const auto& children = frame.children();
    std::vector<std::size_t> firstOfChild;
    for (const auto& child : children) {
        firstOfChild.push_back(nodes.size());
        listBones(*child, nodes);
    }
    // A child subtree that produced bones, followed by another that did, is a branch point.
    std::size_t lastWithBones = SIZE_MAX;
    // The bones of child c fill the range from firstOfChild[c] up to the next child's start. For a
    // bone A with leaf bones B and C the list is A, B, C and the starts are 1 and 2. Reaching C
    // gives B the Push flag, and both leaves got Pop in their own calls, so the flags end as 0, 3,
    // 1.
    for (std::size_t c = 0; c < children.size(); ++c) {
        const std::size_t end = c + 1 < children.size() ? firstOfChild[c + 1] : nodes.size();
        // An empty range is a child without bones; it must not count as a later sibling, or a
        // parent would be pushed that no bone comes back for.
        if (end == firstOfChild[c]) continue;
        if (lastWithBones != SIZE_MAX) nodes[firstOfChild[lastWithBones]].flags |= hanim_node_flag::Push;
        lastWithBones = c;
    }
    if (isBone && nodes.size() == self + 1) nodes[self].flags |= hanim_node_flag::Pop;
}

}  // namespace

std::shared_ptr<HAnimHierarchy> HAnimHierarchy::create(std::vector<HAnimNode> nodes, std::uint32_t flags) {
    // A frame tree without bones ends here as null, since createFromFrames passes its list on
    // unchecked.
    if (nodes.empty() || nodes.size() > kMaxNodes) return nullptr;
    auto h = std::make_shared<HAnimHierarchy>();
    h->nodes_ = std::move(nodes);
    h->flags = flags;
    // One matrix per node, because updateMatrices uses the same index for both lists.
    h->matrices_.assign(h->nodes_.size(), Matrix::identity());
    return h;
}

std::shared_ptr<HAnimHierarchy> HAnimHierarchy::createFromFrames(Frame& root, std::uint32_t flags) {
    std::vector<HAnimNode> nodes;
    listBones(root, nodes);
    return create(std::move(nodes), flags);
}

int HAnimHierarchy::nodeIndex(std::int32_t id) const {
    for (int i = 0; i < numNodes(); ++i)
        if (nodes_[i].id == id) return i;
    return -1;
}

bool HAnimHierarchy::attach(Frame& root) {
    bool all = true;
    for (auto& node : nodes_) {
        node.frame = nullptr;
        forEachFrameDepthFirst(root, [&](Frame& f) {
            // The first frame in depth-first order wins when several carry the same id.
            if (!node.frame && f.hanimId() == node.id) node.frame = &f;
        });
        all = all && node.frame;
    }
    return all;
}

void HAnimHierarchy::detach() {
    for (auto& node : nodes_) node.frame = nullptr;
}

bool HAnimHierarchy::setCurrentAnim(AnimClipPtr clip) {
    // The counts must match because updateMatrices asks the clip for a pose by bone index. A
    // refused clip leaves the current clip and time as they were.
    if (!clip || clip->numNodes() != numNodes()) return false;
    clip_ = std::move(clip);
    time_ = 0;
    return true;
}

void HAnimHierarchy::setCurrentTime(float time) {
    if (!std::isfinite(time) || time < 0) time = 0;
    if (clip_ && time > clip_->duration()) time = clip_->duration();
    time_ = time;
}

void HAnimHierarchy::addAnimTime(float dt) {
    if (!clip_ || !std::isfinite(dt)) return;
    const float d = clip_->duration();
    float t = time_ + dt;
    // Floor wraps in both directions. With a duration of 2, time 1.5 plus 1 gives 2.5 and wraps to
    // 0.5; time 0.5 minus 1 gives -0.5 and wraps to 1.5. Landing exactly on 2 gives 0, whereas
    // setCurrentTime(2) stays at 2.
    t -= std::floor(t / d) * d;
    time_ = t;
}

void HAnimHierarchy::updateMatrices() {
    boneSpace = BoneSpace::Skeleton;
    std::vector<Matrix>& stack = stack_;
    stack.clear();
    Matrix parent = Matrix::identity();
    for (int i = 0; i < numNodes(); ++i) {
        HAnimNode& node = nodes_[i];
        Matrix local = clip_ ? clip_->nodeMatrix(i, time_) : (node.frame ? node.frame->matrix() : Matrix::identity());
        // A bone on a model's own frame (the top of its frame tree) still poses the
        // skeleton, but that frame stays where the model's owner placed it: a clip key
        // holds no place in the world.
        if (node.frame && node.frame->parent() && clip_ && (flags & hanim_flag::UpdateModellingMatrices)) {
            node.frame->matrix() = local;
            node.frame->updateObjects();
        }
        if (flags & hanim_flag::LocalSpaceMatrices) {
            matrices_[i] = local;
            continue;
        }
        matrices_[i] = multiply(local, parent);
        // Push has to come before Pop. A leaf with a later sibling has both flags, so its parent
        // is stacked and taken straight back for the sibling. In the list A, B, C with flags 0, 3,
        // 1, B stacks and restores A, C is then placed under A, and its Pop finds the stack empty
        // and falls back to identity.
        if (node.flags & hanim_node_flag::Push) stack.push_back(parent);
        if (node.flags & hanim_node_flag::Pop) {
            parent = stack.empty() ? Matrix::identity() : stack.back();
            if (!stack.empty()) stack.pop_back();
        } else {
            parent = matrices_[i];
        }
    }
}

std::shared_ptr<HAnimHierarchy> HAnimHierarchy::cloneDetached() const {
    // The member-wise copy also takes the frame pointers, which belong to the source's model, so
    // they are cleared before the copy is handed out.
    auto copy = std::make_shared<HAnimHierarchy>(*this);
    copy->detach();
    return copy;
}

bool HAnimHierarchy::streamWrite(Stream& stream) const {
    return writeChunk(stream, chunk_id::HAnimHierarchy, [&](Stream& s) {
        if (!s.writeU32(flags) || !s.writeU32(static_cast<std::uint32_t>(nodes_.size()))) return false;
        for (const auto& node : nodes_)
            if (!s.writeI32(node.id) || !s.writeU32(node.flags)) return false;
        return true;
    });
}

std::shared_ptr<HAnimHierarchy> HAnimHierarchy::streamRead(Stream& stream) {
    auto s = openChunk(stream, chunk_id::HAnimHierarchy);
    if (!s) return nullptr;
    const auto flags = s->readU32();
    const auto count = s->readU32();
    // Each node takes 8 bytes, an id and its flags, so a count of 3 needs 24 bytes. Checking this
    // first keeps a wrong count from sizing the vector.
    if (!flags || !count || *count == 0 || *count > kMaxNodes || !s->has(std::uint64_t{*count} * 8)) return nullptr;
    std::vector<HAnimNode> nodes(*count);
    for (auto& node : nodes) {
        const auto id = s->readI32();
        const auto nodeFlags = s->readU32();
        if (!id || !nodeFlags) return nullptr;
        node = {*id, *nodeFlags, nullptr};
    }
    return create(std::move(nodes), *flags);
}

}  // namespace mv2::scene
