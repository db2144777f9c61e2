#pragma once

#include "platform/scene/matrix.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace mv2::scene {

class Stream;

// How a skinned geometry's vertices follow the bones of its animation
// hierarchy: up to four bones per vertex with weights that add up to 1, and per
// bone the matrix that takes a vertex from model space into the bone's space
// when the model stands in its bind pose.
struct Skin {
    int boneCount = 0;
    std::vector<std::array<std::uint8_t, 4>> boneIndices;  // per vertex
    std::vector<std::array<float, 4>> weights;             // per vertex
    std::vector<Matrix> inverseBindMatrices;               // per bone

    // True when every vertex names bones below boneCount and the arrays agree in size.
    bool isValidFor(std::size_t vertexCount) const;

    // Per bone the matrix that takes a vertex of the bind pose to where the skeleton
    // puts it: the inverse bind matrix, then the bone matrix, then `worldToModel` when
    // given (bones in world space, brought back into the model's space). `out` keeps
    // its storage from call to call. False (and `out` empty) when the skeleton has
    // fewer bones than the skin names.
    bool boneTransforms(const std::vector<Matrix>& boneMatrices, const Matrix* worldToModel,
                        std::vector<Matrix>& out) const;

    // The vertices posed by a skeleton: each is taken into its bones' spaces by
    // the inverse bind matrices, placed by the bone matrices and blended by weight.
    // Empty when the skeleton has fewer bones than the skin names.
    std::vector<V3d> poseVertices(const std::vector<V3d>& vertices, const std::vector<Matrix>& boneMatrices) const;

    // Our skin chunk (docs/formats.md), written inside its geometry.
    bool streamWrite(Stream& stream) const;
    static std::shared_ptr<Skin> streamRead(Stream& stream, std::size_t vertexCount);
};

}  // namespace mv2::scene
