#include "platform/physics/bullet_mesh_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "platform/physics/terrain_mesh.h"

namespace mv2::physics::detail {

namespace {

constexpr std::size_t kFileHeaderSize = 12;  // "BULLET", float or double, pointer size, byte order, version
// A chunk's header in a file of 64-bit pointers: code, length, old address, type, count.
constexpr std::size_t kChunkHeaderSize = 24;

struct Chunk {
    char code[4] = {};
    std::int32_t length = 0;
    std::uint64_t address = 0;  // the writer's address of the data, which pointers in other chunks name
    std::int32_t type = 0;      // the index of its structure in the DNA
    std::int32_t count = 0;
    std::size_t at = 0;  // of the header
    std::span<const unsigned char> data;
};

bool is(const Chunk& c, const char* code) { return std::memcmp(c.code, code, 4) == 0; }

// The chunks after the file header; none when one does not lie inside the bytes.
// Our serialiser ends the data with the DNA chunk.
std::optional<std::vector<Chunk>> chunksOf(std::span<const unsigned char> bytes) {
    std::vector<Chunk> chunks;
    for (std::size_t at = kFileHeaderSize; at < bytes.size();) {
        if (bytes.size() - at < kChunkHeaderSize) return std::nullopt;
        Chunk c;
        const unsigned char* h = bytes.data() + at;
        std::memcpy(c.code, h, 4);
        std::memcpy(&c.length, h + 4, 4);
        std::memcpy(&c.address, h + 8, 8);
        std::memcpy(&c.type, h + 16, 4);
        std::memcpy(&c.count, h + 20, 4);
        c.at = at;
        if (c.length < 0 || std::size_t(c.length) > bytes.size() - at - kChunkHeaderSize) return std::nullopt;
        c.data = bytes.subspan(at + kChunkHeaderSize, std::size_t(c.length));
        chunks.push_back(c);
        at += kChunkHeaderSize + std::size_t(c.length);
    }
    return chunks;
}

template <class T>
T element(const Chunk& c, std::size_t i) {
    T value;
    std::memcpy(&value, c.data.data() + i * sizeof(T), sizeof(T));
    return value;
}

std::uint64_t addressOf(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

const Chunk* chunkAt(const std::vector<Chunk>& chunks, const void* pointer) {
    const std::uint64_t address = addressOf(pointer);
    if (address == 0) return nullptr;
    for (const Chunk& c : chunks)
        if (c.address == address && !is(c, "DNA1")) return &c;
    return nullptr;
}

// The DNA's structure indices of the chunks a terrain mesh is written as.
struct Types {
    std::int32_t shape = -1, part = -1, vertex = -1, index = -1, tree = -1, node = -1, subtree = -1;
};

// What our own serialiser writes for a mesh of one triangle: the file header, the
// DNA and the structure index of every kind of chunk, found by following the
// pointers from its shape.
struct Reference {
    std::vector<unsigned char> file;
    std::span<const unsigned char> header, dna;
    Types types;
    bool ok = false;
};

Reference makeReference() {
    Reference r;
    TerrainMesh::Builder builder;
    builder.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    const auto mesh = builder.build();
    if (!mesh) return r;
    r.file = mesh->serialize();
    const std::span<const unsigned char> file(r.file);
    const auto chunks = chunksOf(file);
    if (!chunks || chunks->size() < 2 || !is(chunks->back(), "DNA1")) return r;
    r.header = file.first(kFileHeaderSize);
    r.dna = chunks->back().data;
    const Chunk* shape = nullptr;
    for (const Chunk& c : *chunks)
        if (is(c, "SHAP")) shape = &c;
    if (!shape || shape->data.size() < sizeof(btTriangleMeshShapeData)) return r;
    const auto s = element<btTriangleMeshShapeData>(*shape, 0);
    const Chunk* parts = chunkAt(*chunks, s.m_meshInterface.m_meshPartsPtr);
    const Chunk* tree = chunkAt(*chunks, s.m_quantizedFloatBvh);
    if (!parts || !tree || parts->data.size() < sizeof(btMeshPartData) ||
        tree->data.size() < sizeof(btQuantizedBvhFloatData))
        return r;
    const auto p = element<btMeshPartData>(*parts, 0);
    const auto t = element<btQuantizedBvhFloatData>(*tree, 0);
    const Chunk* vertices = chunkAt(*chunks, p.m_vertices3f);
    const Chunk* indices = chunkAt(*chunks, p.m_indices32);
    const Chunk* nodes = chunkAt(*chunks, t.m_quantizedContiguousNodesPtr);
    const Chunk* subtrees = chunkAt(*chunks, t.m_subTreeInfoPtr);
    if (!vertices || !indices || !nodes || !subtrees) return r;
    r.types = {shape->type, parts->type, vertices->type, indices->type, tree->type, nodes->type, subtrees->type};
    r.ok = true;
    return r;
}

const Reference& reference() {
    static const Reference r = makeReference();
    return r;
}

// The size of one element of a chunk of this code and type; 0 for a kind our
// serialiser does not write for a terrain mesh.
std::size_t elementSize(const Chunk& c, const Types& t) {
    if (is(c, "SHAP")) return c.type == t.shape ? sizeof(btTriangleMeshShapeData) : 0;
    if (is(c, "QBVH")) return c.type == t.tree ? sizeof(btQuantizedBvhFloatData) : 0;
    if (!is(c, "ARAY")) return 0;
    if (c.type == t.part) return sizeof(btMeshPartData);
    if (c.type == t.vertex) return sizeof(btVector3FloatData);
    if (c.type == t.index) return sizeof(btIntIndexData);
    if (c.type == t.node) return sizeof(btQuantizedBvhNodeData);
    if (c.type == t.subtree) return sizeof(btBvhSubtreeInfoData);
    return 0;
}

// The chunk a pointer names when it holds elements of this type, at least `count` of them.
const Chunk* arrayAt(const std::vector<Chunk>& chunks, const void* pointer, std::int32_t type, std::int64_t count) {
    const Chunk* c = chunkAt(chunks, pointer);
    return c && c->type == type && c->count >= count ? c : nullptr;
}

// Bullet's reader looks for these words anywhere in the file, outside the DNA
// as well: there they would make it take other bytes for the DNA or the data's start.
bool wordsOnlyInPlace(std::span<const unsigned char> bytes, const Chunk& dna) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t dnaFrom = dna.at + kChunkHeaderSize, dnaTo = dnaFrom + dna.data.size();
    for (const std::string_view word : {"DNA1", "SDNANAME", "REND"}) {
        for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
            const bool inDna = at >= dnaFrom && at < dnaTo;
            if (!inDna && !(word == "DNA1" && at == dna.at)) return false;
        }
    }
    return true;
}

bool partIsSound(const std::vector<Chunk>& chunks, const btMeshPartData& p, const Types& types) {
    if (p.m_vertices3d || p.m_3indices16 || p.m_3indices8 || p.m_indices16) return false;
    if (p.m_numVertices < 0 || p.m_numTriangles < 0 ||
        std::size_t(p.m_numTriangles) > TerrainMesh::Builder::kMaxTrianglesPerPart)
        return false;
    if (p.m_vertices3f && !arrayAt(chunks, p.m_vertices3f, types.vertex, p.m_numVertices)) return false;
    if (p.m_numVertices > 0 && !p.m_vertices3f) return false;
    if (p.m_numTriangles == 0) return !p.m_indices32 || arrayAt(chunks, p.m_indices32, types.index, 0);
    const Chunk* indices = arrayAt(chunks, p.m_indices32, types.index, std::int64_t(p.m_numTriangles) * 3);
    if (!indices) return false;
    for (std::size_t i = 0; i < std::size_t(p.m_numTriangles) * 3; ++i) {
        const int index = element<btIntIndexData>(*indices, i).m_value;
        if (index < 0 || index >= p.m_numVertices) return false;
    }
    return true;
}

// A node Bullet walks: a leaf names a triangle of a part, an inner node the node
// after its subtree, which lies inside the walked range.
bool nodeIsSound(const btQuantizedBvhNodeData& data, int index, int walked, const std::vector<int>& triangles) {
    btQuantizedBvhNode node;
    node.m_escapeIndexOrTriangleIndex = data.m_escapeIndexOrTriangleIndex;
    if (!node.isLeafNode()) return node.getEscapeIndex() > 0 && std::int64_t(index) + node.getEscapeIndex() <= walked;
    const int part = node.getPartId(), triangle = node.getTriangleIndex();
    return part >= 0 && std::size_t(part) < triangles.size() && triangle >= 0 && triangle < triangles[part];
}

// `triangles`: the triangle count of each part. Bullet walks the nodes below the
// tree's node count without a stack (the traversal our writer leaves); a recursive
// walk would trust every inner node to have two children.
bool treeIsSound(const std::vector<Chunk>& chunks, const btQuantizedBvhFloatData& t, const Types& types,
                 const std::vector<int>& triangles) {
    if (!t.m_useQuantization || t.m_numContiguousLeafNodes != 0 || t.m_contiguousNodesPtr) return false;
    if (t.m_traversalMode != btQuantizedBvh::TRAVERSAL_STACKLESS) return false;
    const int nodes = t.m_numQuantizedContiguousNodes;
    const Chunk* nodeChunk = nodes >= 1 ? arrayAt(chunks, t.m_quantizedContiguousNodesPtr, types.node, nodes) : nullptr;
    const int walked = t.m_curNodeIndex;
    if (!nodeChunk || walked < 0 || walked > nodes) return false;
    for (int i = 0; i < walked; ++i)
        if (!nodeIsSound(element<btQuantizedBvhNodeData>(*nodeChunk, std::size_t(i)), i, walked, triangles))
            return false;
    if (t.m_numSubtreeHeaders < 0) return false;
    if (t.m_numSubtreeHeaders == 0) return true;
    const Chunk* subtrees = arrayAt(chunks, t.m_subTreeInfoPtr, types.subtree, t.m_numSubtreeHeaders);
    if (!subtrees) return false;
    for (int i = 0; i < t.m_numSubtreeHeaders; ++i) {
        const auto s = element<btBvhSubtreeInfoData>(*subtrees, std::size_t(i));
        if (s.m_rootNodeIndex < 0 || s.m_subtreeSize < 0 ||
            std::int64_t(s.m_rootNodeIndex) + s.m_subtreeSize > std::int64_t(walked))
            return false;
    }
    return true;
}

}  // namespace

bool bulletMeshDataIsSound(std::span<const unsigned char> bytes, std::string* problem) {
    auto fail = [&](const char* why) {
        if (problem) *problem = why;
        return false;
    };
    const Reference& ref = reference();
    if (!ref.ok) return fail("no reference data of our Bullet");
    if (bytes.size() < kFileHeaderSize || !std::equal(ref.header.begin(), ref.header.end(), bytes.begin()))
        return fail("not our Bullet's data");
    const auto read = chunksOf(bytes);
    if (!read || read->size() < 2) return fail("chunks that do not fit the data");
    const std::vector<Chunk>& chunks = *read;
    const Chunk& dna = chunks.back();
    if (!is(dna, "DNA1") || !std::equal(dna.data.begin(), dna.data.end(), ref.dna.begin(), ref.dna.end()))
        return fail("not our Bullet's type description");
    if (!wordsOnlyInPlace(bytes, dna)) return fail("Bullet's chunk words out of place");

    const Chunk *shape = nullptr, *tree = nullptr;
    std::set<std::uint64_t> addresses;
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        const std::size_t size = elementSize(c, ref.types);
        if (size == 0) return fail("a chunk of a kind no terrain mesh has");
        if (c.count < 1 || std::size_t(c.length) != std::size_t(c.count) * size)
            return fail("a chunk whose length is not its count's");
        if (c.address == 0 || !addresses.insert(c.address).second) return fail("chunks without addresses of their own");
        if (is(c, "SHAP") || is(c, "QBVH")) {
            const Chunk*& single = is(c, "SHAP") ? shape : tree;
            if (single || c.count != 1) return fail("not one shape and one tree");
            single = &c;
        }
    }
    if (!shape || !tree) return fail("not one shape and one tree");

    const auto s = element<btTriangleMeshShapeData>(*shape, 0);
    if (s.m_collisionShapeData.m_name || s.m_collisionShapeData.m_shapeType != TRIANGLE_MESH_SHAPE_PROXYTYPE)
        return fail("not a triangle mesh");
    if (chunkAt(chunks, s.m_quantizedFloatBvh) != tree || s.m_quantizedDoubleBvh || s.m_triangleInfoMap)
        return fail("a shape without its tree");
    const int partCount = s.m_meshInterface.m_numMeshParts;
    const Chunk* parts = arrayAt(chunks, s.m_meshInterface.m_meshPartsPtr, ref.types.part, partCount);
    if (partCount < 1 || std::size_t(partCount) > TerrainMesh::Builder::kMaxParts || !parts)
        return fail("bad part count");
    std::vector<int> triangles;
    for (int i = 0; i < partCount; ++i) {
        const auto part = element<btMeshPartData>(*parts, std::size_t(i));
        if (!partIsSound(chunks, part, ref.types)) return fail("a part whose arrays do not hold its triangles");
        triangles.push_back(part.m_numTriangles);
    }
    if (!treeIsSound(chunks, element<btQuantizedBvhFloatData>(*tree, 0), ref.types, triangles))
        return fail("a tree whose nodes do not fit the mesh");
    return true;
}

}  // namespace mv2::physics::detail
