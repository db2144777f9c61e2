/*
 * Creates lights, stores them and takes them out of their world when they are destroyed. The chunk
 * holds type, colour, radius, cone angle and flags in that order, and reader and writer must keep
 * to it. Frame and world are not stored, so a light that was read belongs to no world yet.
 */
#include "platform/scene/light.h"

#include "platform/scene/chunk.h"
#include "platform/scene/world.h"

#include <string>

namespace mv2::scene {
namespace {
bool knownType(std::uint32_t type) {
    // The known values are 1, 2 and 0x80 to 0x82, so a plain range test would let the gaps
    // through.
    switch (static_cast<LightType>(type)) {
        case LightType::Directional:
        case LightType::Ambient:
        case LightType::Point:
        case LightType::Spot:
        case LightType::SoftSpot: return true;
    }
    return false;
}
}  // namespace

// The constructor is private, which rules out make_unique.
std::unique_ptr<Light> Light::create(LightType type) { return std::unique_ptr<Light>(new Light(type)); }

Light::~Light() {
    // Keeps the world from holding on to a destroyed light; world_ must be null or point to a
    // living world here.
    if (world_) world_->removeLight(*this);
}

bool Light::streamWrite(Stream& stream) const {
    return writeChunk(stream, chunk_id::Light, [&](Stream& s) {
        return s.writeU32(static_cast<std::uint32_t>(type_)) && s.writeReal(color.red) && s.writeReal(color.green) &&
               s.writeReal(color.blue) && s.writeReal(color.alpha) && s.writeReal(radius) && s.writeReal(coneAngle) &&
               s.writeU32(flags);
    });
}

std::unique_ptr<Light> Light::streamRead(Stream& stream) {
    auto s = openChunk(stream, chunk_id::Light);
    if (!s) return nullptr;
    const auto type = s->readU32();
    if (!type) return nullptr;
    if (!knownType(*type)) {
        s->refuseAt(0, "a light of unknown type " + std::to_string(*type));
        return nullptr;
    }
    // Four colour parts, then the radius and the cone angle.
    float values[6];
    if (!s->readReals(values)) return nullptr;
    const auto flags = s->readU32();
    if (!flags) return nullptr;
    auto light = create(static_cast<LightType>(*type));
    light->color = {values[0], values[1], values[2], values[3]};
    light->radius = values[4];
    light->coneAngle = values[5];
    light->flags = *flags;
    return light;
}

}  // namespace mv2::scene
