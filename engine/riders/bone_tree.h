#pragma once

#include "platform/scene/clump.h"
#include "platform/scene/hanim.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace mv2::gpu {
class Immediate;
}
namespace mv2::physics {
class Ragdoll;
}
namespace mv2::scene {
class Atomic;
}

// A bone's box in the bone's own space: largest x, y, z, then smallest x, y, z.
using BoneExtents = std::array<float, 6>;

// One node of a rider's skeleton tree. Bone numbers come from the skeleton's node
// ids: bone = (id modulo 1000000) / 1000, parent = id modulo 1000.
struct EIBoneNode {
    static constexpr int kMaxChildren = 10;

    int id = 0;             // the bone number
    int animBoneIndex = 0;  // index in the skeleton
    int parentId = 0;       // the parent's bone number
    int childCount = 0;
    const BoneExtents* extents = nullptr;
    const mv2::scene::Matrix* matrix = nullptr;  // the bone's matrix slot, set when a ragdoll is built
    float mass = 0;
    float length = 0;
    std::array<std::unique_ptr<EIBoneNode>, kMaxChildren> children;
};

// A bone of a rider's ragdoll: its box, the slot of its matrix in the skeleton, and
// the debug model drawn for it (the first atomic of debugClump, which owns it) with
// its scale and the shift that puts the primitive over the bone's shape.
struct EIRagdollBone {
    BoneExtents box{};
    mv2::scene::Matrix* matrix = nullptr;
    mv2::scene::Atomic* debugModel = nullptr;
    mv2::scene::V3d debugScale{1, 1, 1};
    mv2::scene::V3d debugShift;
    std::shared_ptr<mv2::scene::Clump> debugClump;
};

// The description of a skinned model's skeleton that a ragdoll is built from: per
// bone a box around the vertices it moves, a share of the total mass, and the tree
// of bones by bone number.
class EIBoneTree {
public:
    // Builds the tree of the clump's skin over `hierarchy` (attached to the clump's
    // frames). A vertex counts for a bone when its weight for it is above
    // `weightThreshold`. Null without a skeleton.
    static std::unique_ptr<EIBoneTree> Create(mv2::scene::Clump& clump,
                                              std::shared_ptr<mv2::scene::HAnimHierarchy> hierarchy,
                                              float weightThreshold, float totalMass);

    int GetBoneCount() const { return hierarchy ? hierarchy->numNodes() : 0; }

    // The matrix of skeleton entry `index` in the space of entry `relativeTo`:
    // matrix[index] x inverse(matrix[relativeTo]). False, and `out` untouched, when
    // an index is outside the skeleton, the entry has no frame or the other's matrix
    // has no inverse.
    bool GetBoneMatrix(int index, int relativeTo, mv2::scene::Matrix& out) const;
    // The skeleton index of the parent of entry n by the skeleton's push and pop
    // flags; -1 for the first entry and outside the skeleton.
    int FindParentIndex(int n) const;
    // Every node below and including `node` that has a matrix slot gives the
    // ragdoll bone of its id that matrix, placed by `placement` (the skeleton's
    // model frame in the world).
    static void ApplyToRagdoll(mv2::physics::Ragdoll& ragdoll, const EIBoneNode& node,
                               const mv2::scene::Matrix& placement);
    // Writes the node and, a tab further in, its children to the debug log.
    static void DumpNode(const EIBoneNode& node, const std::string& prefix);

    // Draws the 12 edges of a ragdoll bone's box in opaque red, placed by `matrix`
    // (its axes made orthonormal first); nothing for a box that is all zero.
    static void DrawBoneBox(mv2::gpu::Immediate& immediate, const EIRagdollBone& bone, mv2::scene::Matrix matrix);

    mv2::scene::Clump* clump = nullptr;
    std::shared_ptr<mv2::scene::HAnimHierarchy> hierarchy;
    float weightThreshold = 0;
    std::vector<BoneExtents> extents;  // per skeleton index
    std::vector<float> massShares;     // per skeleton index
    std::vector<int> boneIndexById;    // skeleton index of each bone number (-1 none)
    std::unique_ptr<EIBoneNode> root;

private:
    void ComputeBoneExtents();
    void BuildHierarchy(float totalMass);
    std::unique_ptr<EIBoneNode> BuildNode(int index, int depth, bool withChildren);
};
