/*
 * Poses skinned vertices by a skeleton and stores the skin data as a chunk. A skin is read and
 * checked against its geometry's vertex count, then boneTransforms joins each inverse bind matrix
 * with the current bone matrix, and poseVertices blends the transformed positions by weight. The
 * index checks in isValidFor are what let the blending loop look up bones without testing bounds.
 */
#include "platform/scene/skin.h"

#include "platform/scene/chunk.h"

namespace mv2::scene {
namespace {
// Bytes per vertex in the chunk: four one-byte bone indices, then four 4-byte weights.
constexpr std::uint32_t kVertexSize = 4 + 16;
constexpr std::uint32_t kMatrixSize = 48;
// Bone indices are single bytes, so 0 to 255 is all a vertex can name.
constexpr int kMaxBones = 256;
}  // namespace

bool Skin::isValidFor(std::size_t vertexCount) const {
    if (boneCount <= 0 || boneCount > kMaxBones || boneIndices.size() != vertexCount || weights.size() != vertexCount ||
        inverseBindMatrices.size() != static_cast<std::size_t>(boneCount))
        return false;
    // Indices with a weight of zero are checked as well, so unused slots must still name an
    // existing bone, such as 0. The weights themselves are not examined.
    for (const auto& indices : boneIndices)
        for (const auto index : indices)
            if (index >= boneCount) return false;
    return true;
}

bool Skin::boneTransforms(const std::vector<Matrix>& boneMatrices, const Matrix* worldToModel,
                          std::vector<Matrix>& out) const {
    out.clear();
    if (boneCount <= 0 || inverseBindMatrices.size() != static_cast<std::size_t>(boneCount) ||
        boneMatrices.size() < static_cast<std::size_t>(boneCount))
        return false;
    out.resize(static_cast<std::size_t>(boneCount));
    for (int b = 0; b < boneCount; ++b) {
        // Row vectors meet the left factor first: model space to bone space, then out to where the
        // bone now stands. Swapping the factors would turn vertices about the wrong origin.
        out[b] = multiply(inverseBindMatrices[b], boneMatrices[b]);
        if (worldToModel) out[b] = multiply(out[b], *worldToModel);
    }
    return true;
}

std::vector<V3d> Skin::poseVertices(const std::vector<V3d>& vertices, const std::vector<Matrix>& boneMatrices) const {
    std::vector<Matrix> skinning;
    if (!isValidFor(vertices.size()) || !boneTransforms(boneMatrices, nullptr, skinning)) return {};
    std::vector<V3d> posed(vertices.size());
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        // Weights are used as they are, without rescaling. With weights 0.75 and 0.25 and bones
        // that put the vertex at x = 0 and x = 4, it ends at x = 1.
        V3d sum{};
        for (int k = 0; k < 4; ++k)
            if (weights[v][k] != 0) sum += transformPoint(vertices[v], skinning[boneIndices[v][k]]) * weights[v][k];
        posed[v] = sum;
    }
    return posed;
}

// Expects a skin that isValidFor accepts: the loop indexes weights by the length of boneIndices,
// and the matrices are written without a count of their own.
bool Skin::streamWrite(Stream& stream) const {
    return writeChunk(stream, chunk_id::Skin, [&](Stream& s) {
        if (!s.writeU32(static_cast<std::uint32_t>(boneCount)) ||
            !s.writeU32(static_cast<std::uint32_t>(boneIndices.size())))
            return false;
        for (std::size_t v = 0; v < boneIndices.size(); ++v)
            if (!s.write(boneIndices[v].data(), 4) || !s.writeReals(weights[v])) return false;
        for (const Matrix& m : inverseBindMatrices)
            if (!writeMatrixReals(s, m)) return false;
        return true;
    });
}

std::shared_ptr<Skin> Skin::streamRead(Stream& stream, std::size_t vertexCount) {
    auto body = openChunk(stream, chunk_id::Skin);
    if (!body) return nullptr;
    const auto bones = body->readU32();
    const auto vertices = body->readU32();
    // The sizes are compared with what the chunk holds before any array is resized, in 64 bits so
    // the products cannot wrap. 100 vertices and 2 bones need 100 * 20 + 2 * 48 = 2096 bytes.
    if (!bones || !vertices || *bones == 0 || *bones > kMaxBones || *vertices != vertexCount ||
        !body->has(std::uint64_t{*vertices} * kVertexSize + std::uint64_t{*bones} * kMatrixSize))
        return nullptr;
    auto skin = std::make_shared<Skin>();
    skin->boneCount = static_cast<int>(*bones);
    skin->boneIndices.resize(*vertices);
    skin->weights.resize(*vertices);
    for (std::size_t v = 0; v < *vertices; ++v)
        if (!body->readExact(skin->boneIndices[v].data(), 4) || !body->readReals(skin->weights[v])) return nullptr;
    skin->inverseBindMatrices.resize(*bones);
    for (Matrix& m : skin->inverseBindMatrices) {
        auto read = readMatrixReals(*body);
        if (!read) return nullptr;
        m = *read;
    }
    // The index bytes were read unchecked, so this last test turns away a skin naming a bone at or
    // above the count.
    return skin->isValidFor(vertexCount) ? skin : nullptr;
}

}  // namespace mv2::scene
