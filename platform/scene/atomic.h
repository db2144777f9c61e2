#pragma once

#include "platform/scene/frame.h"
#include "platform/scene/geometry.h"

#include <functional>
#include <memory>

namespace mv2::scene {

class Clump;
class HAnimHierarchy;
class Stream;

namespace atomic_flag {
constexpr std::uint32_t CollisionTest = 0x1;  // line and sphere queries against atomics see it
constexpr std::uint32_t Render = 0x4;         // drawn
}  // namespace atomic_flag

// Render pipelines an atomic can be given; the device layer decides what each draws with.
namespace atomic_pipeline {
constexpr int Default = 0;
constexpr int Generic = 1;
constexpr int Skinned = 2;
constexpr int MaterialEffects = 3;
}  // namespace atomic_pipeline

// One drawable model: a geometry placed by the frame it hangs on.
class Atomic : public FrameObject {
public:
    static std::unique_ptr<Atomic> create(GeometryPtr geometry = nullptr);
    ~Atomic() override;
    FrameObjectKind kind() const override { return FrameObjectKind::Atomic; }

    const GeometryPtr& geometry() const { return geometry_; }
    void setGeometry(GeometryPtr geometry) { geometry_ = std::move(geometry); }

    // The geometry's bounding sphere in model space (zero without a geometry).
    Sphere boundingSphere() const;
    // The same sphere placed by the frame's world matrix (the radius grows with a scale).
    Sphere worldBoundingSphere() const;

    std::uint32_t flags = atomic_flag::CollisionTest | atomic_flag::Render;
    int pipeline = atomic_pipeline::Default;
    bool materialEffects = false;
    TexturePtr lightmap;
    // The skeleton that poses a skinned geometry.
    std::shared_ptr<HAnimHierarchy> hierarchy;
    // Called to draw the atomic instead of the device's own drawing, when set.
    std::function<void(Atomic&)> renderCallback;

    Clump* clump() const { return clump_; }

    // A copy sharing the geometry, on no frame and in no clump.
    std::unique_ptr<Atomic> clone() const;

    // The atomic chunk standing on its own, its geometry inside it (docs/formats.md).
    // Reading finds the next atomic chunk, passing over chunks of other types, and
    // fails (null, the reason in the stream's refusal()) when none comes before the
    // end, it is damaged or it does not carry its geometry.
    bool streamWrite(Stream& stream) const;
    static std::unique_ptr<Atomic> streamRead(Stream& stream);

private:
    friend class Clump;
    Atomic() = default;
    GeometryPtr geometry_;
    Clump* clump_ = nullptr;
};

// The atomic chunk's fields, shared with the clump writer, which stores the
// geometry in its list instead (geometryIndex), and the frame by index.
constexpr std::uint32_t kInlineGeometry = 0xFFFFFFFFu;
bool writeAtomicChunk(Stream& stream, const Atomic& atomic, std::uint32_t frameIndex, std::uint32_t geometryIndex);
struct AtomicRecord {
    std::unique_ptr<Atomic> atomic;
    std::uint32_t frameIndex = 0;
    std::uint32_t geometryIndex = kInlineGeometry;
};
// Reads an atomic chunk; with an inline geometry it is read as well, else the
// caller resolves geometryIndex from its list. Nullopt (the reason in the stream's
// refusal()) when the chunk is cut short or damaged.
std::optional<AtomicRecord> readAtomicChunk(Stream& stream);
// The same for the body of an atomic chunk whose header was read already.
std::optional<AtomicRecord> readAtomicBody(Stream& body);

}  // namespace mv2::scene
