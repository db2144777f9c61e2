/*
 * Builds, copies and measures drawable models, and turns them into atomic chunks and back. One
 * writer and one body reader serve two uses: an atomic that refers to its frame and geometry by
 * index, and one that stands alone with its geometry inside the chunk, marked by kInlineGeometry.
 * Reading yields a record and not a placed model, so the caller has to attach the frame and look
 * up an indexed geometry.
 */
#include "platform/scene/atomic.h"

#include "platform/scene/chunk.h"
#include "platform/scene/clump.h"

#include <algorithm>
#include <string>

namespace mv2::scene {

std::unique_ptr<Atomic> Atomic::create(GeometryPtr geometry) {
    auto atomic = std::unique_ptr<Atomic>(new Atomic());
    atomic->geometry_ = std::move(geometry);
    return atomic;
}

Atomic::~Atomic() = default;

Sphere Atomic::boundingSphere() const { return geometry_ ? geometry_->morphTarget.boundingSphere : Sphere{}; }

// Without a frame the model-space sphere is returned unchanged.
Sphere Atomic::worldBoundingSphere() const {
    const Sphere local = boundingSphere();
    if (!frame()) return local;
    const Matrix& m = frame()->ltm();
    // The longest axis gives the scale, so the sphere still encloses the model when the axes
    // differ: a radius of 2 under scales 1, 2 and 3 becomes 6.
    const float scale = std::max({length(m.right), length(m.up), length(m.at)});
    return {transformPoint(local.center, m), local.radius * scale};
}

// The hierarchy pointer is shared as well, so a change to that skeleton reaches both atomics.
std::unique_ptr<Atomic> Atomic::clone() const {
    auto copy = create(geometry_);
    copy->flags = flags;
    copy->pipeline = pipeline;
    copy->materialEffects = materialEffects;
    copy->lightmap = lightmap;
    copy->hierarchy = hierarchy;
    copy->renderCallback = renderCallback;
    return copy;
}

bool writeAtomicChunk(Stream& stream, const Atomic& atomic, std::uint32_t frameIndex, std::uint32_t geometryIndex) {
    // Refused before anything is written, because the body below dereferences the geometry when it
    // goes inline.
    if (geometryIndex == kInlineGeometry && !atomic.geometry()) return false;
    // The order is a struct of five words, the geometry if inline, then the lightmap's name, which
    // is empty without a lightmap. readAtomicBody() depends on this order.
    return writeChunk(stream, chunk_id::Atomic, [&](Stream& out) {
        return writeChunk(out, chunk_id::Struct,
                          [&](Stream& s) {
                              return s.writeU32(frameIndex) && s.writeU32(geometryIndex) && s.writeU32(atomic.flags) &&
                                     s.writeU32(static_cast<std::uint32_t>(atomic.pipeline)) &&
                                     s.writeU32(atomic.materialEffects ? 1 : 0);
                          }) &&
               (geometryIndex != kInlineGeometry || atomic.geometry()->streamWrite(out)) &&
               writeStringChunk(out, atomic.lightmap ? std::string_view(atomic.lightmap->name()) : "");
    });
}

std::optional<AtomicRecord> readAtomicChunk(Stream& stream) {
    auto chunk = openChunk(stream, chunk_id::Atomic);
    if (!chunk) return std::nullopt;
    return readAtomicBody(*chunk);
}

std::optional<AtomicRecord> readAtomicBody(Stream& body) {
    auto* chunk = &body;
    auto fields = openChunk(*chunk, chunk_id::Struct);
    if (!fields) return std::nullopt;
    const auto frameIndex = fields->readU32();
    const auto geometryIndex = fields->readU32();
    const auto flags = fields->readU32();
    const auto pipeline = fields->readU32();
    const auto matFX = fields->readU32();
    if (!frameIndex || !geometryIndex || !flags || !pipeline || !matFX) return std::nullopt;
    // Offset 12 is the pipeline field, after three words of 4 bytes.
    if (*pipeline > 255) {
        fields->refuseAt(12, "render pipeline " + std::to_string(*pipeline) + ", past 255");
        return std::nullopt;
    }
    // The atomic starts without a geometry and stays so when geometryIndex refers to a list.
    AtomicRecord record{Atomic::create(), *frameIndex, *geometryIndex};
    if (*geometryIndex == kInlineGeometry) {
        auto geometry = Geometry::streamRead(*chunk);
        if (!geometry) return std::nullopt;
        record.atomic->setGeometry(std::move(geometry));
    }
    const auto lightmap = readStringChunk(*chunk);
    if (!lightmap) return std::nullopt;
    if (!lightmap->empty()) {
        // A texture that cannot be read does not fail the atomic: one created from the name takes
        // its place.
        record.atomic->lightmap = readTexture(*lightmap);
        if (!record.atomic->lightmap) record.atomic->lightmap = Texture::create(*lightmap);
    }
    record.atomic->flags = *flags;
    record.atomic->pipeline = static_cast<int>(*pipeline);
    record.atomic->materialEffects = *matFX != 0;
    return record;
}

// The frame index 0 is a filler, since streamRead() ignores it.
bool Atomic::streamWrite(Stream& stream) const { return writeAtomicChunk(stream, *this, 0, kInlineGeometry); }

std::unique_ptr<Atomic> Atomic::streamRead(Stream& stream) {
    auto body = findAndOpenChunk(stream, chunk_id::Atomic);
    if (!body) return nullptr;
    auto record = readAtomicBody(*body);
    if (!record) return nullptr;
    // An index means nothing here, as there is no list to look it up in.
    if (record->geometryIndex != kInlineGeometry) {
        body->refuseAt(0, "a stand-alone atomic without its geometry");
        return nullptr;
    }
    // The explicit move is needed because a member of a local is not moved by return, and a
    // unique_ptr cannot be copied.
    return std::move(record->atomic);
}

}  // namespace mv2::scene
