/*
 * Builds the course's static collision mesh, answers coarse queries on it, and turns it into bytes
 * and back. Triangles come either from a Builder, which filters them into parts, or from
 * deserialize, which copies them out of a mesh that Bullet has read. Both ways end in make, which
 * lays Bullet's view over the parts and either builds a tree or adopts the imported one. Bullet
 * then reads the part vectors in place, so they must not change once make has run. Part and
 * triangle numbers link the tree to the parts, so their order matters too.
 */
#include "platform/physics/terrain_mesh.h"

#include <cmath>
#include <cstring>
#include <string>

#include <BulletWorldImporter/btBulletWorldImporter.h>
#include <btBulletCollisionCommon.h>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/bullet_mesh_check.h"

namespace mv2::physics {

using detail::fromBt;
using detail::toBt;

// Everything Bullet points at but does not own. It lives on the heap, so moving the unique_ptr
// into the mesh leaves those addresses valid.
struct TerrainMesh::Data {
    std::vector<Part> parts;
    std::unique_ptr<btTriangleIndexVertexArray> arrays;  // Bullet's view of `parts`
    std::unique_ptr<btBulletWorldImporter> importer;     // owns a tree read from a cache

    // The importer frees what it loaded only when told to, and the call must come while the
    // importer still exists, before the members are destroyed.
    ~Data() {
        if (importer) importer->deleteAllData();
    }
};

namespace {

// Compared with the squared length of the cross product, which is twice the area: the limit is a
// length of 0.001, or an area of 0.0005. Legs of 0.1 at a right angle give 0.01 squared, 1e-4, and
// are kept.
constexpr float kMinCrossSquared = 1e-6f;

// Bridges Bullet's virtual callback to a visitor. The corners Bullet passes are dropped; a visitor
// that needs them asks corners() with the two numbers.
class VisitorCallback : public btTriangleCallback {
public:
    explicit VisitorCallback(TerrainMesh::TriangleVisitor visit) : visit_(visit) {}
    void processTriangle(btVector3*, int part, int triangle) override {
        visit_(std::size_t(part), std::size_t(triangle));
    }

private:
    TerrainMesh::TriangleVisitor visit_;
};

// Copies one part of a mesh that Bullet read, whatever vertex and index types it
// chose, checking every index against the part's vertices.
bool copyPart(const btStridingMeshInterface& mesh, int partIndex, TerrainMesh::Part& out, std::string* problem) {
    const unsigned char* vertexBase = nullptr;
    const unsigned char* indexBase = nullptr;
    int vertexCount = 0, vertexStride = 0, indexStride = 0, faceCount = 0;
    PHY_ScalarType vertexType, indexType;
    mesh.getLockedReadOnlyVertexIndexBase(&vertexBase, vertexCount, vertexType, vertexStride, &indexBase, indexStride,
                                          faceCount, indexType, partIndex);
    // The part is locked from here on, so each way out has to unlock it: failures through this
    // lambda, success at the end.
    auto fail = [&](const char* why) {
        if (problem) *problem = why;
        mesh.unLockReadOnlyVertexBase(partIndex);
        return false;
    };
    // A negative count would become a huge size in the resize calls below. The upper limit keeps
    // triangle numbers within the tree's 21 bits.
    if (vertexCount < 0 || faceCount < 0 || std::size_t(faceCount) > TerrainMesh::Builder::kMaxTrianglesPerPart)
        return fail("bad part size");
    if ((vertexCount > 0 && !vertexBase) || (faceCount > 0 && !indexBase)) return fail("missing part data");
    out.vertices.resize(std::size_t(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        // Steps by the stride Bullet reports, and memcpy reads the numbers without assuming that
        // the bytes are aligned for their type.
        const unsigned char* at = vertexBase + std::size_t(i) * vertexStride;
        Vec3 v;
        if (vertexType == PHY_FLOAT) {
            float f[3];
            std::memcpy(f, at, sizeof f);
            v = {f[0], f[1], f[2]};
        } else if (vertexType == PHY_DOUBLE) {
            double d[3];
            std::memcpy(d, at, sizeof d);
            v = {float(d[0]), float(d[1]), float(d[2])};
        } else {
            return fail("unknown vertex type");
        }
        // Tested after any narrowing from double, so it judges the float that is really kept.
        if (!isFinite(v)) return fail("vertex not finite");
        out.vertices[i] = v;
    }
    out.indices.resize(std::size_t(faceCount) * 3);
    for (int f = 0; f < faceCount; ++f) {
        const unsigned char* at = indexBase + std::size_t(f) * indexStride;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t index;
            if (indexType == PHY_INTEGER) {
                std::int32_t i32;
                std::memcpy(&i32, at + 4 * k, 4);
                // A negative index turns into a very large one, -1 into 4294967295, so the single
                // range test below refuses it as well.
                index = std::uint32_t(i32);
            } else if (indexType == PHY_SHORT) {
                // Read as unsigned, so an index of 40000 does not turn negative.
                std::uint16_t i16;
                std::memcpy(&i16, at + 2 * k, 2);
                index = i16;
            } else if (indexType == PHY_UCHAR) {
                index = at[k];
            } else {
                return fail("unknown index type");
            }
            if (index >= std::uint32_t(vertexCount)) return fail("index out of range");
            out.indices[std::size_t(f) * 3 + k] = index;
        }
    }
    mesh.unLockReadOnlyVertexBase(partIndex);
    return true;
}

// Every leaf of the tree must name a triangle of the mesh, and every jump must stay
// inside the tree, before any query walks it.
bool treeFitsMesh(btOptimizedBvh& tree, const std::vector<TerrainMesh::Part>& parts) {
    // Only the quantized node array is checked below, so a tree that keeps its nodes in the other
    // form is refused.
    if (!tree.isQuantized()) return false;
    const QuantizedNodeArray& nodes = tree.getQuantizedNodeArray();
    for (int i = 0; i < nodes.size(); ++i) {
        const btQuantizedBvhNode& node = nodes[i];
        // Bullet sizes the array for twice the leaves; the slots it never filled are
        // zero and never walked.
        static const btQuantizedBvhNode kUnused{};
        // Such a slot would read as a leaf for part 0, triangle 0, and a mesh whose part 0 is
        // empty would be refused because of it.
        if (std::memcmp(&node, &kUnused, sizeof node) == 0) continue;
        if (node.isLeafNode()) {
            // Three indices make a triangle: a part with 6 indices has triangles 0 and 1, and
            // number 2 fails since 2 * 3 is not below 6.
            const int part = node.getPartId(), triangle = node.getTriangleIndex();
            if (part < 0 || std::size_t(part) >= parts.size() || triangle < 0 ||
                std::size_t(triangle) * 3 >= parts[part].indices.size())
                return false;
        } else if (node.getEscapeIndex() <= 0 || i + node.getEscapeIndex() > nodes.size()) {
            // A jump of zero or backwards could keep a walk going forever. Landing exactly on the
            // end is allowed, since that finishes the walk: node 0 of 5 may jump by 5.
            return false;
        }
    }
    return nodes.size() > 0;
}

}  // namespace

// A part may stay empty and still keeps its number: after two calls in a row, part 0 is empty and
// the next triangle goes to part 1.
bool TerrainMesh::Builder::beginPart() {
    if (parts_.size() >= kMaxParts) return false;
    parts_.emplace_back();
    return true;
}

bool TerrainMesh::Builder::addTriangle(Vec3 a, Vec3 b, Vec3 c) {
    if (!isFinite(a) || !isFinite(b) || !isFinite(c)) return false;
    const Vec3 n = cross(b - a, c - a);
    if (dot(n, n) <= kMinCrossSquared) return false;
    // Reached only by a triangle that passed the tests above, so refused ones never create a part.
    if (parts_.empty()) parts_.emplace_back();
    Part& part = parts_.back();
    if (part.indices.size() / 3 >= kMaxTrianglesPerPart) return false;
    // Corners are not shared between triangles. The second triangle of a part gets vertices and
    // indices 3, 4 and 5.
    const auto first = static_cast<std::uint32_t>(part.vertices.size());
    part.vertices.insert(part.vertices.end(), {a, b, c});
    part.indices.insert(part.indices.end(), {first, first + 1, first + 2});
    return true;
}

std::size_t TerrainMesh::Builder::addTriangles(std::span<const Vec3> vertices, std::span<const std::uint32_t> indices) {
    std::size_t added = 0;
    // Written as i + 2 so that an empty array does not wrap below zero. One or two indices left
    // over are ignored: 7 indices give two triangles.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        if (addTriangle(vertices[a], vertices[b], vertices[c])) ++added;
    }
    return added;
}

std::size_t TerrainMesh::Builder::triangleCount() const {
    std::size_t n = 0;
    for (const Part& p : parts_) n += p.indices.size() / 3;
    return n;
}

// Moves the parts into the mesh, so the builder is empty afterwards and can be filled again. When
// it returns null the builder is left as it was.
std::shared_ptr<TerrainMesh> TerrainMesh::Builder::build() {
    if (triangleCount() == 0) return nullptr;
    auto data = std::make_unique<Data>();
    data->parts = std::move(parts_);
    parts_.clear();
    return make(std::move(data), true, nullptr);
}

// The identity offset matters: bulletShape() then gives the mesh shape itself and not a compound
// around it, which the casts in the two queries rely on.
TerrainMesh::TerrainMesh(std::unique_ptr<Data> data, std::unique_ptr<btCollisionShape> core)
    : Shape(Kind::TriangleMesh, std::move(core), Matrix::identity()), data_(std::move(data)) {}

TerrainMesh::~TerrainMesh() = default;

// Exactly one source of the tree is used: build() asks Bullet to make one, while deserialize()
// passes the imported one with `buildTree` false.
std::shared_ptr<TerrainMesh> TerrainMesh::make(std::unique_ptr<Data> data, bool buildTree, void* importedTree) {
    data->arrays = std::make_unique<btTriangleIndexVertexArray>();
    for (Part& part : data->parts) {
        // Bullet stores only these pointers and strides; the numbers themselves stay in the part's
        // vectors.
        btIndexedMesh mesh;
        mesh.m_numTriangles = static_cast<int>(part.indices.size() / 3);
        mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(part.indices.data());
        mesh.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
        mesh.m_numVertices = static_cast<int>(part.vertices.size());
        mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(part.vertices.data());
        mesh.m_vertexStride = sizeof(Vec3);
        mesh.m_vertexType = PHY_FLOAT;
        data->arrays->addIndexedMesh(mesh, PHY_INTEGER);
    }
    auto core = std::make_unique<btBvhTriangleMeshShape>(data->arrays.get(), true, buildTree);
    // The shape does not take ownership of a tree set this way; it stays with the importer in
    // `data`, which the mesh keeps.
    if (importedTree) core->setOptimizedBvh(static_cast<btOptimizedBvh*>(importedTree));
    core->setMargin(kCollisionMargin);
    return std::shared_ptr<TerrainMesh>(new TerrainMesh(std::move(data), std::move(core)));
}

std::size_t TerrainMesh::partCount() const { return data_->parts.size(); }
const TerrainMesh::Part& TerrainMesh::part(std::size_t index) const { return data_->parts[index]; }

std::size_t TerrainMesh::triangleCount() const {
    std::size_t n = 0;
    for (const Part& p : data_->parts) n += p.indices.size() / 3;
    return n;
}

// Neither number is checked, so both must come from a visitor or lie below partCount() and the
// part's own triangle count.
std::array<const Vec3*, 3> TerrainMesh::corners(std::size_t part, std::size_t triangle) const {
    const Part& p = data_->parts[part];
    const std::uint32_t* idx = &p.indices[triangle * 3];
    return {&p.vertices[idx[0]], &p.vertices[idx[1]], &p.vertices[idx[2]]};
}

void TerrainMesh::forEachTriangleOnSegment(Vec3 from, Vec3 to, TriangleVisitor visit) const {
    if (!isFinite(from) || !isFinite(to)) return;
    VisitorCallback callback(visit);
    static_cast<btBvhTriangleMeshShape*>(bulletShape())->performRaycast(&callback, toBt(from), toBt(to));
}

void TerrainMesh::forEachTriangleInBox(Vec3 min, Vec3 max, TriangleVisitor visit) const {
    if (!isFinite(min) || !isFinite(max)) return;
    VisitorCallback callback(visit);
    static_cast<btBvhTriangleMeshShape*>(bulletShape())->processAllTriangles(&callback, toBt(min), toBt(max));
}

std::vector<unsigned char> TerrainMesh::serialize() const {
    btDefaultSerializer serializer;
    serializer.startSerialization();
    bulletShape()->serializeSingleShape(&serializer);
    serializer.finishSerialization();
    // The buffer belongs to the serializer, which ends with this function, so the bytes are copied
    // out.
    const unsigned char* bytes = serializer.getBufferPointer();
    return {bytes, bytes + serializer.getCurrentBufferSize()};
}

std::shared_ptr<TerrainMesh> TerrainMesh::deserialize(std::span<const unsigned char> bytes, std::string* problem) {
    auto fail = [&](const char* why) -> std::shared_ptr<TerrainMesh> {
        if (problem) *problem = why;
        return nullptr;
    };
    // Bullet's reader trusts the file; only data of the shape our writer gives reaches it.
    if (!detail::bulletMeshDataIsSound(bytes, problem)) return nullptr;
    auto data = std::make_unique<Data>();
    // Given no world to fill, the importer just holds the shapes it reads.
    data->importer = std::make_unique<btBulletWorldImporter>(nullptr);
    // Bullet swaps and patches the buffer in place; it works on a copy of its own,
    // with zeros after the data for its search of chunk words, which reads a few
    // bytes past the last place it looks at.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    buffer.resize(bytes.size() + 8, 0);
    // The length passed is that of the data alone, without the padding.
    if (!data->importer->loadFileFromMemory(buffer.data(), static_cast<int>(bytes.size())))
        return fail("Bullet could not read it");
    if (data->importer->getNumCollisionShapes() != 1) return fail("not one shape");
    btCollisionShape* shape = data->importer->getCollisionShapeByIndex(0);
    // The type has to be known before the cast below, which checks nothing itself.
    if (!shape || shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return fail("not a triangle mesh");
    auto* imported = static_cast<btBvhTriangleMeshShape*>(shape);
    btOptimizedBvh* tree = imported->getOptimizedBvh();
    if (!tree) return fail("no tree");
    const btStridingMeshInterface& mesh = *imported->getMeshInterface();
    const int partCount = mesh.getNumSubParts();
    if (partCount <= 0 || std::size_t(partCount) > Builder::kMaxParts) return fail("bad part count");
    // The mesh is copied into parts of our own and only the tree is kept from the import. Its
    // leaves hold part and triangle numbers, so it fits the copies as long as their order is the
    // same.
    data->parts.resize(std::size_t(partCount));
    for (int i = 0; i < partCount; ++i)
        if (!copyPart(mesh, i, data->parts[i], problem)) return nullptr;
    if (!treeFitsMesh(*tree, data->parts)) return fail("tree does not fit the mesh");
    return make(std::move(data), false, tree);
}

}  // namespace mv2::physics
