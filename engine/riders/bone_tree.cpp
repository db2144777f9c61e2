/*
 * Measures a skinned model in its bind pose and builds from it a tree of bones with boxes, lengths
 * and masses for a ragdoll. Create fixes the order: first the boxes, then the mass shares computed
 * from them, then the nodes, which copy the shares and point at the boxes. Bone numbers unpacked
 * from the node ids link the tree, while skeleton indices address the boxes, shares and matrices,
 * so the two must not be mixed. The remaining functions query the skeleton, or walk the finished
 * tree from parent to children.
 */
#include "engine/riders/bone_tree.h"

#include "engine/core/debug_log.h"
#include "engine/riders/crash_physics.h"
#include "platform/gpu/immediate.h"
#include "platform/physics/ragdoll.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {
using namespace mv2::scene;

// Floor for a box's volume in the sum, which keeps the divisor above zero even when no bone moves
// a vertex.
constexpr float kMinVolume = 0.05f;

// An id of 1012011 leaves 12011 after the modulo, which is bone 12; its last three digits make
// bone 11 the parent.
int boneNumber(int id) { return (id % 1000000) / 1000; }
int parentNumber(int id) { return id % 1000; }

float boxVolume(const BoneExtents& box) { return (box[0] - box[3]) * (box[1] - box[4]) * (box[2] - box[5]); }

void addToBox(BoneExtents& box, V3d p, bool& empty) {
    // The first point replaces the zero box; merging with it would stretch every box to the bone's
    // origin.
    if (empty) {
        box = {p.x, p.y, p.z, p.x, p.y, p.z};
        empty = false;
        return;
    }
    box[0] = std::max(box[0], p.x), box[1] = std::max(box[1], p.y), box[2] = std::max(box[2], p.z);
    box[3] = std::min(box[3], p.x), box[4] = std::min(box[4], p.y), box[5] = std::min(box[5], p.z);
}

}  // namespace

std::unique_ptr<EIBoneTree> EIBoneTree::Create(Clump& clump, std::shared_ptr<HAnimHierarchy> hierarchy,
                                               float weightThreshold, float totalMass) {
    if (!hierarchy || hierarchy->numNodes() == 0) return nullptr;
    auto tree = std::make_unique<EIBoneTree>();
    tree->clump = &clump;
    tree->hierarchy = std::move(hierarchy);
    tree->weightThreshold = weightThreshold;
    const int count = tree->hierarchy->numNodes();
    // Sized once, before any node exists, because the nodes keep addresses of these elements.
    // Resizing the vector later would leave them dangling.
    tree->extents.assign(count, BoneExtents{});
    tree->massShares.assign(count, 0.0f);
    tree->boneIndexById.assign(count, -1);
    tree->ComputeBoneExtents();
    tree->BuildHierarchy(totalMass);
    return tree;
}

// The box of each bone around the skinned vertices it moves in the bind pose, in
// the bone's own space.
void EIBoneTree::ComputeBoneExtents() {
    HAnimHierarchy& skeleton = *hierarchy;
    // The pose is changed just for the measurement, and the skeleton's own time is put back at the
    // end.
    const float savedTime = skeleton.currentTime();
    skeleton.setCurrentTime(0);
    skeleton.updateMatrices();
    const std::vector<Matrix>& bones = skeleton.matrices();
    // A bone whose matrix cannot be inverted stays without an inverse, and its box stays zero.
    std::vector<std::optional<Matrix>> toBone(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) toBone[i] = invert(bones[i]);

    std::vector<bool> empty(extents.size(), true);
    std::vector<Matrix> palette;
    for (const auto& atomic : clump->atomics()) {
        const GeometryPtr& geometry = atomic->geometry();
        if (!geometry || !geometry->skin || !geometry->skin->isValidFor(geometry->morphTarget.vertices.size()))
            continue;
        const Skin& skin = *geometry->skin;
        if (!skin.boneTransforms(bones, nullptr, palette)) continue;
        const auto& vertices = geometry->morphTarget.vertices;
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            V3d posed;
            for (int k = 0; k < 4; ++k)
                posed = posed + transformPoint(vertices[v], palette[skin.boneIndices[v][k]]) * skin.weights[v][k];
            for (int k = 0; k < 4; ++k) {
                const int bone = skin.boneIndices[v][k];
                // A weight equal to the threshold does not count. One vertex can widen several
                // boxes: with weights 0.6 and 0.4 and a threshold of 0.3 it enters both.
                if (skin.weights[v][k] <= weightThreshold || bone >= static_cast<int>(extents.size()) || !toBone[bone])
                    continue;
                // An element of vector<bool> cannot bind to a bool reference, so the flag travels
                // through a local and is written back.
                bool wasEmpty = empty[bone];
                addToBox(extents[bone], transformPoint(posed, *toBone[bone]), wasEmpty);
                empty[bone] = wasEmpty;
            }
        }
    }
    // The matrices are recomputed as well, because BuildNode measures the distances between bones
    // from them, in this restored pose.
    skeleton.setCurrentTime(savedTime);
    skeleton.updateMatrices();
}

void EIBoneTree::BuildHierarchy(float totalMass) {
    float sum = 0;
    for (const BoneExtents& box : extents) sum += std::max(boxVolume(box), kMinVolume);
    // The share uses the volume without the floor. Volumes 0.95 and 0 with a total of 100 sum to
    // 1.0 and give 95 and 0, so small boxes leave part of the total undistributed.
    for (std::size_t i = 0; i < extents.size(); ++i) massShares[i] = boxVolume(extents[i]) / sum * totalMass;

    const auto& nodes = hierarchy->nodes();
    // The entry with the smallest id becomes the root, wherever it stands in the skeleton.
    int lowest = 0;
    for (int i = 1; i < static_cast<int>(nodes.size()); ++i)
        if (nodes[i].id < nodes[lowest].id) lowest = i;
    // Built without children, because the loop below attaches the limbs, possibly one level
    // further down.
    root = BuildNode(lowest, 0, false);
    EIBoneNode* top = root.get();
    if (root->animBoneIndex == 0) {
        // The first bone at skeleton index 0 is bone 0 with one child, bone 1 over
        // the same skeleton entry, which carries the limbs.
        root->id = 0;
        auto child = BuildNode(lowest, 0, false);
        child->id = 1;
        child->parentId = 0;
        // The pointer stays valid after the move, which transfers ownership and leaves the node
        // where it is.
        top = child.get();
        root->children[root->childCount++] = std::move(child);
    }
    for (int i = 0; i < static_cast<int>(nodes.size()) && top->childCount < EIBoneNode::kMaxChildren; ++i) {
        const int number = boneNumber(nodes[i].id);
        // Bones naming parent 0 hang on top, even when that is bone 1. The two number checks keep
        // the root entries from being attached again below themselves.
        if (parentNumber(nodes[i].id) != 0 || number == top->id || number == top->parentId) continue;
        top->children[top->childCount++] = BuildNode(i, 1, true);
    }
}

std::unique_ptr<EIBoneNode> EIBoneTree::BuildNode(int index, int depth, bool withChildren) {
    const auto& nodes = hierarchy->nodes();
    auto node = std::make_unique<EIBoneNode>();
    const int id = nodes[index].id;
    node->id = boneNumber(id);
    node->parentId = parentNumber(id);
    node->animBoneIndex = hierarchy->nodeIndex(id);
    node->extents = &extents[index];
    node->mass = massShares[index];
    // A bone number beyond the skeleton's size is not recorded, though its node is still built.
    if (node->id >= 0 && node->id < static_cast<int>(boneIndexById.size())) boneIndexById[node->id] = index;
    // The first estimate of the length is the box's size along the bone's x axis.
    node->length = extents[index][0] - extents[index][3];
    // A damaged skeleton whose parent numbers run in a circle stops at its bone count.
    if (!withChildren || depth > hierarchy->numNodes()) return node;

    const std::vector<Matrix>& matrices = hierarchy->matrices();
    float farthestChild = 0;
    for (int i = 0; i < static_cast<int>(nodes.size()) && node->childCount < EIBoneNode::kMaxChildren; ++i) {
        const int number = boneNumber(nodes[i].id);
        // The second test skips a bone that names itself as parent, which would otherwise recurse
        // into itself.
        if (parentNumber(nodes[i].id) != node->id || number == node->id) continue;
        farthestChild = std::max(farthestChild, length(matrices[i].pos - matrices[index].pos));
        node->children[node->childCount++] = BuildNode(i, depth + 1, true);
    }
    // Children can shorten a bone but not lengthen it: a box of 1.4 with children at 0.9 and 1.1
    // gives 1.1, and one at 2.0 leaves 1.4. Leaves and bone 8 keep the box's size.
    if (node->childCount > 0 && farthestChild < node->length && node->id != 8) node->length = farthestChild;
    return node;
}

bool EIBoneTree::GetBoneMatrix(int index, int relativeTo, Matrix& out) const {
    const int count = GetBoneCount();
    if (index < 0 || index >= count || relativeTo < 0 || relativeTo >= count) return false;
    if (!hierarchy->nodes()[index].frame) return false;
    const std::vector<Matrix>& matrices = hierarchy->matrices();
    const auto toOther = invert(matrices[relativeTo]);
    if (!toOther) return false;
    out = multiply(matrices[index], *toOther);
    return true;
}

// The walk updateMatrices makes: a pushed parent comes back after a popped leaf.
int EIBoneTree::FindParentIndex(int n) const {
    if (n <= 0 || n >= GetBoneCount()) return -1;
    const auto& nodes = hierarchy->nodes();
    std::vector<int> stack;
    int parent = -1;
    for (int i = 0; i < n; ++i) {
        // Pushing comes before the pop and before the parent changes, so an entry with both flags
        // leaves the parent as it was. If entry 1 pushes and entry 2 pops, entry 2 has parent 1
        // and entry 3 has parent 0 again.
        if (nodes[i].flags & hanim_node_flag::Push) stack.push_back(parent);
        if (nodes[i].flags & hanim_node_flag::Pop) {
            parent = stack.empty() ? -1 : stack.back();
            if (!stack.empty()) stack.pop_back();
        } else {
            parent = i;
        }
    }
    return parent;
}

void EIBoneTree::ApplyToRagdoll(mv2::physics::Ragdoll& ragdoll, const EIBoneNode& node, const Matrix& placement) {
    // A node without a matrix, or without a matching ragdoll bone, is passed over, but its
    // children are still visited.
    if (node.matrix) {
        if (mv2::physics::RagdollBone* bone = ragdoll.findBone(node.id)) {
            Matrix world = multiply(*node.matrix, placement);
            // Removes any scale and skew, since a rigid body's placement is a rotation and a
            // position.
            world.orthonormalize();
            bone->body().setMatrix(mv2::riders::MatrixToPhysics(world));
        }
    }
    for (int i = 0; i < node.childCount; ++i)
        if (node.children[i]) ApplyToRagdoll(ragdoll, *node.children[i], placement);
}

void EIBoneTree::DumpNode(const EIBoneNode& node, const std::string& prefix) {
    char line[160];
    std::snprintf(line, sizeof line, "%sID: %d   ParentID: %d   AnimBoneIndex:  %d", prefix.c_str(), node.id,
                  node.parentId, node.animBoneIndex);
    WriteDebugLog(line, nullptr, 0, false, 0, true);
    for (int i = 0; i < node.childCount; ++i)
        if (node.children[i]) DumpNode(*node.children[i], prefix + "\t");
}

void EIBoneTree::DrawBoneBox(mv2::gpu::Immediate& immediate, const EIRagdollBone& bone, Matrix matrix) {
    const BoneExtents& b = bone.box;
    if (std::all_of(b.begin(), b.end(), [](float v) { return v == 0; })) return;
    matrix.orthonormalize();
    std::array<V3d, 8> corners;
    // The bits of the corner number choose largest or smallest for x, y and z: corner 5 is largest
    // x, smallest y, largest z. The edges below join corners that differ in one bit.
    for (int i = 0; i < 8; ++i) corners[i] = {i & 1 ? b[0] : b[3], i & 2 ? b[1] : b[4], i & 4 ? b[2] : b[5]};
    constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                   {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    std::array<mv2::gpu::Im3DVertex, 24> lines;
    for (int e = 0; e < 12; ++e)
        for (int end = 0; end < 2; ++end) lines[e * 2 + end] = {corners[kEdges[e][end]], {255, 0, 0, 255}};
    immediate.render3D(mv2::gpu::PrimitiveType::LineList, lines, &matrix);
}
