/*
 * Gathers static sectors into a world, tracks the clumps, lights and cameras placed in it, and
 * streams the whole. Sectors built in memory and sectors read from a stream both enter through
 * addSector(), which checks their indices before anything uses them. Face normals and the triangle
 * tree are made later, by the first query to ask. Clumps and lights point back at their world, and
 * the add and remove methods keep that pointer in step with the lists.
 */
#include "platform/scene/world.h"

#include "platform/scene/chunk.h"
#include "platform/scene/clump.h"
#include "platform/scene/light.h"
#include "platform/scene/vertex_stream.h"

#include <algorithm>

namespace mv2::scene {

void WorldSector::buildCollision() {
    // The box is worked out at once because addSector() grows the world's box from it; the normals
    // and tree are only marked stale.
    boundingBox = boundsOf(vertices);
    std::lock_guard lock(collisionMutex_);
    collisionMade_.store(false, std::memory_order_release);
}

const WorldSector::CollisionData& WorldSector::collisionData() const {
    // This acquire pairs with the release store below: a thread that sees true also sees the
    // finished normals and tree, without taking the lock.
    if (collisionMade_.load(std::memory_order_acquire)) return collisionData_;
    std::lock_guard lock(collisionMutex_);
    // Another thread may have made the data while this one waited. A relaxed load is enough here
    // because the mutex already gives the ordering.
    if (!collisionMade_.load(std::memory_order_relaxed)) {
        auto& faces = collisionData_.faceNormals;
        faces.resize(triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            const auto& t = triangles[i].vertices;
            // The indices are used unchecked, which relies on isValid() having passed and on the
            // arrays not being changed to break it since.
            faces[i] = faceNormal(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
        }
        collisionData_.bvh.build(vertices, triangles);
        // Must come last, since from here on other threads read the data without the lock.
        collisionMade_.store(true, std::memory_order_release);
    }
    return collisionData_;
}

bool WorldSector::isValid(std::size_t materialCount) const {
    const std::size_t n = vertices.size();
    // An optional array is either absent or has one entry per vertex.
    if ((!normals.empty() && normals.size() != n) || (!prelit.empty() && prelit.size() != n)) return false;
    for (const auto& set : texCoords)
        if (!set.empty() && set.size() != n) return false;
    for (const Triangle& t : triangles) {
        if (t.material >= materialCount) return false;
        for (const auto v : t.vertices)
            if (v >= n) return false;
    }
    return true;
}

// The constructor is private, so std::make_unique cannot reach it.
std::unique_ptr<World> World::create() { return std::unique_ptr<World>(new World()); }

World::~World() {
    // The pointers are cleared directly because removeClump() and removeLight() would erase from
    // the list being walked.
    for (Clump* clump : clumps_) clump->world_ = nullptr;
    for (Light* light : lights_) light->world_ = nullptr;
    for (FrameObject* camera : cameras_) camera->worldDestroyed(*this);
}

WorldSector* World::addSector(std::unique_ptr<WorldSector> sector) {
    if (!sector || !sector->isValid(materials.size())) return nullptr;
    sector->world = this;
    // Read before the push, so the index equals the sector's place in sectors_.
    sector->index = numSectors();
    sector->buildCollision();
    box_.add(sector->boundingBox);
    sectors_.push_back(std::move(sector));
    return sectors_.back().get();
}

bool World::hasCollision() const {
    return std::any_of(sectors_.begin(), sectors_.end(), [](const auto& s) { return s->collision; });
}

void World::addClump(Clump& clump) {
    // Adding a clump twice changes nothing; one that sits in another world leaves it first, so it
    // is never listed in both.
    if (clump.world_ == this) return;
    if (clump.world_) clump.world_->removeClump(clump);
    clump.world_ = this;
    clumps_.push_back(&clump);
}

void World::removeClump(Clump& clump) {
    std::erase(clumps_, &clump);
    if (clump.world_ == this) clump.world_ = nullptr;
}

void World::addCamera(FrameObject& camera) {
    if (std::find(cameras_.begin(), cameras_.end(), &camera) == cameras_.end()) cameras_.push_back(&camera);
}

void World::removeCamera(FrameObject& camera) { std::erase(cameras_, &camera); }

void World::addLight(Light& light) {
    if (light.world_ == this) return;
    if (light.world_) light.world_->removeLight(light);
    light.world_ = this;
    lights_.push_back(&light);
}

void World::removeLight(Light& light) {
    std::erase(lights_, &light);
    // Removing a light that belongs to another world leaves its pointer alone.
    if (light.world_ == this) light.world_ = nullptr;
}

bool World::streamWrite(Stream& stream) const {
    return writeChunk(stream, chunk_id::World, [&](Stream& out) {
        const bool fields = writeChunk(out, chunk_id::Struct, [&](Stream& s) {
            return s.writeU32(flags) && s.writeU32(static_cast<std::uint32_t>(sectors_.size()));
        });
        if (!fields || !writeMaterialList(out, materials)) return false;
        for (const auto& sector : sectors_) {
            const bool ok = writeChunk(out, chunk_id::WorldSector, [&](Stream& s) {
                // A sector without a lightmap writes an empty name, which streamRead() turns back
                // into a null lightmap.
                return s.writeU32(sector->collision ? 1 : 0) &&
                       writeVertexArrays(s, sector->vertices, sector->normals, sector->prelit, sector->texCoords,
                                         sector->triangles) &&
                       writeStringChunk(s, sector->lightmap ? std::string_view(sector->lightmap->name()) : "");
            });
            if (!ok) return false;
        }
        return true;
    });
}

std::unique_ptr<World> World::streamRead(Stream& stream) {
    auto body = findAndOpenChunk(stream, chunk_id::World);
    auto fields = body ? openChunk(*body, chunk_id::Struct) : std::nullopt;
    std::uint32_t values[2];  // flags, sector count
    if (!fields || !fields->readWords(std::span(values))) return nullptr;
    auto world = create();
    world->flags = values[0];
    const std::uint32_t count = values[1];
    // Noted before the list is read, so a refusal points at its start.
    const std::uint64_t listStart = body->position();
    auto materials = readMaterialList(*body);
    if (!materials) {
        body->refuseAt(listStart, "the world's materials are refused", chunk_id::MaterialList);
        return nullptr;
    }
    // Each sector needs at least a chunk header, so a count too large for the bytes left is
    // refused before the loop.
    if (!body->has(std::uint64_t{count} * kChunkHeaderSize)) {
        fields->refuseAt(4, std::to_string(count) + " sectors that cannot fit in what is left");
        return nullptr;
    }
    // Must be in place before the loop, because addSector() checks triangles against the world's
    // own materials.
    world->materials = std::move(*materials);
    const auto materialCount = static_cast<std::uint32_t>(world->materials.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        auto s = openChunk(*body, chunk_id::WorldSector);
        if (!s) return nullptr;
        auto sector = std::make_unique<WorldSector>();
        const auto collision = s->readU32();
        // These are references, so reading fills the sector's own vectors.
        VertexArrays arrays{sector->vertices, sector->normals, sector->prelit, sector->texCoords, sector->triangles};
        if (!collision || !readVertexArrays(*s, arrays, materialCount)) return nullptr;
        const auto lightmap = readStringChunk(*s);
        if (!lightmap) return nullptr;
        if (!lightmap->empty()) {
            sector->lightmap = readTexture(*lightmap);
            // When no texture can be read, one made from the name alone takes its place.
            if (!sector->lightmap) sector->lightmap = Texture::create(*lightmap);
        }
        sector->collision = *collision != 0;
        if (!world->addSector(std::move(sector))) {
            s->refuseAt(0, "a sector whose arrays disagree");
            return nullptr;
        }
    }
    return world;
}

bool World::writeFile(std::string_view path) const {
    return writeFileWith(path, [&](Stream& s) { return streamWrite(s); });
}

std::unique_ptr<World> World::readFile(std::string_view path, StreamRefusal* refusal) {
    return readFileWith(
        path, [](Stream& s) { return streamRead(s); }, refusal);
}

}  // namespace mv2::scene
