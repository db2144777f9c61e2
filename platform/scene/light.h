#pragma once

#include "platform/scene/color.h"
#include "platform/scene/frame.h"

#include <memory>

namespace mv2::scene {

class Stream;
class World;

enum class LightType : std::uint32_t { Directional = 1, Ambient = 2, Point = 0x80, Spot = 0x81, SoftSpot = 0x82 };

namespace light_flag {
constexpr std::uint32_t LightAtomics = 0x1;  // lights models
constexpr std::uint32_t LightWorld = 0x2;    // lights the world's static geometry
}  // namespace light_flag

// A light. Directional and spot lights shine along their frame's at axis;
// point and spot lights stand at their frame's position.
class Light : public FrameObject {
public:
    static std::unique_ptr<Light> create(LightType type);
    ~Light() override;
    FrameObjectKind kind() const override { return FrameObjectKind::Light; }

    LightType type() const { return type_; }
    RGBAReal color;
    float radius = 0;
    float coneAngle = 0;  // radians, for spot lights
    std::uint32_t flags = light_flag::LightAtomics | light_flag::LightWorld;

    World* world() const { return world_; }

    // Our light chunk (docs/formats.md). Reading fails (null, the reason in the
    // stream's refusal()) on a chunk cut short or a light of a type we do not know.
    bool streamWrite(Stream& stream) const;
    static std::unique_ptr<Light> streamRead(Stream& stream);

private:
    friend class World;
    explicit Light(LightType type) : type_(type) {}
    LightType type_;
    World* world_ = nullptr;
};

}  // namespace mv2::scene
