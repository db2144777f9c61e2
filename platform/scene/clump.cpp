/*
 * Builds, copies, saves and loads a model made of a frame tree with atomics and lights hanging on
 * it. The link between the parts is a frame's place in the depth-first list: streamWrite stores
 * that index in place of a pointer, streamRead turns it back into one, and clone uses it to find
 * the copied frame that matches a source frame. Geometries are shared in the same way, written
 * once and named by index. The chunk order is fixed, since the reader opens counts, frames,
 * geometries, atomics and lights in the sequence the writer emits them.
 */
#include "platform/scene/clump.h"

#include "platform/scene/chunk.h"
#include "platform/scene/frame_stream.h"
#include "platform/scene/hanim.h"
#include "platform/scene/world.h"

#include <algorithm>
#include <string>

namespace mv2::scene {

std::vector<Frame*> listFrames(Frame& root) {
    std::vector<Frame*> frames;
    forEachFrameDepthFirst(root, [&](Frame& f) { frames.push_back(&f); });
    return frames;
}

// A linear search by address; -1 covers both a null frame and one that belongs to another tree.
int indexOfFrame(const std::vector<Frame*>& frames, const Frame* frame) {
    const auto it = std::find(frames.begin(), frames.end(), frame);
    return it == frames.end() ? -1 : static_cast<int>(it - frames.begin());
}

std::unique_ptr<Clump> Clump::create() { return std::unique_ptr<Clump>(new Clump()); }

// Leaves the world first, while the atomics and lights still exist.
Clump::~Clump() {
    if (world_) world_->removeClump(*this);
    // Atomics and lights go before the frames they hang on.
    atomics_.clear();
    lights_.clear();
}

void Clump::setFrame(std::unique_ptr<Frame> frame) { frame_ = std::move(frame); }

Atomic& Clump::addAtomic(std::unique_ptr<Atomic> atomic) {
    atomic->clump_ = this;
    // The insert shifts only the owning pointers, so references to atomics handed out earlier stay
    // valid.
    return **atomics_.insert(atomics_.begin(), std::move(atomic));
}

Atomic& Clump::appendAtomic(std::unique_ptr<Atomic> atomic) {
    atomic->clump_ = this;
    atomics_.push_back(std::move(atomic));
    return *atomics_.back();
}

// Hands ownership back to the caller with the link to this clump cleared; null when the atomic is
// not in this clump, which is then unchanged.
std::unique_ptr<Atomic> Clump::removeAtomic(Atomic& atomic) {
    const auto it = std::find_if(atomics_.begin(), atomics_.end(), [&](const auto& a) { return a.get() == &atomic; });
    if (it == atomics_.end()) return nullptr;
    auto taken = std::move(*it);
    atomics_.erase(it);
    taken->clump_ = nullptr;
    return taken;
}

// Walks a copy of the pointers, so `visit` may add or remove atomics without upsetting the loop.
// One added during the walk is not visited, and one removed still is, so an atomic must not be
// destroyed before its turn.
bool Clump::forAllAtomics(const std::function<bool(Atomic&)>& visit) {
    std::vector<Atomic*> list;
    for (const auto& a : atomics_) list.push_back(a.get());
    for (Atomic* atomic : list)
        if (!visit(*atomic)) return false;
    return true;
}

Light& Clump::addLight(std::unique_ptr<Light> light) {
    lights_.push_back(std::move(light));
    return *lights_.back();
}

SkeletonTwins::SkeletonTwins(const std::vector<Frame*>& from, const std::vector<Frame*>& to) : from_(from), to_(to) {}

std::shared_ptr<HAnimHierarchy> SkeletonTwins::twinOf(const std::shared_ptr<HAnimHierarchy>& source) {
    if (!source || to_.empty()) return nullptr;
    // Atomics that shared a skeleton in the source get the same twin, matched by the source's
    // address.
    for (const auto& [original, twin] : twins_)
        if (original == source.get()) return twin;
    // The frame that carries the skeleton was copied with a detached twin of it;
    // a skeleton carried by no frame of the clump is copied here.
    const auto carrier =
        std::find_if(from_.begin(), from_.end(), [&](const Frame* f) { return f->hierarchy() == source; });
    Frame* root = to_.front();
    std::shared_ptr<HAnimHierarchy> twin;
    // Both lists have the same order, so a carrier at index 5 of `from_` has its copy, already
    // holding the twin, at index 5 of `to_`.
    if (carrier != from_.end()) {
        root = to_[static_cast<std::size_t>(carrier - from_.begin())];
        twin = root->hierarchy();
    } else {
        twin = source->cloneDetached();
    }
    // A source whose first node has no frame counts as unattached, and its twin is left unattached
    // too.
    const bool attached = !source->nodes().empty() && source->nodes().front().frame;
    // Attaches at the carrier's copy first, and falls back to the root of the copied tree when
    // that fails.
    if (attached && !twin->attach(*root)) twin->attach(*to_.front());
    twins_.emplace_back(source.get(), twin);
    return twin;
}

std::unique_ptr<Clump> Clump::clone() const {
    auto copy = create();
    if (!frame_) return copy;
    copy->setFrame(frame_->cloneHierarchy());
    const auto from = listFrames(*frame_);
    const auto to = listFrames(*copy->frame_);
    SkeletonTwins skeletons(from, to);
    for (const auto& atomic : atomics_) {
        auto twin = atomic->clone();
        const int at = indexOfFrame(from, atomic->frame());
        // An atomic whose frame is outside the source tree lands on the copy's root.
        twin->setFrame(at >= 0 ? to[at] : copy->frame_.get());
        twin->hierarchy = skeletons.twinOf(atomic->hierarchy);
        // Appending keeps the walk order; addAtomic would reverse it.
        copy->appendAtomic(std::move(twin));
    }
    return copy;
}

bool Clump::streamWrite(Stream& stream) const {
    if (!frame_) return false;
    const auto frames = listFrames(*frame_);
    std::vector<GeometryPtr> geometries;
    // Everything is checked before the first byte goes out, so an atomic without a geometry or
    // with a foreign frame fails with nothing written. Geometries are listed once each by pointer:
    // atomics using A, B, A give the list A, B and the indices 0, 1, 0.
    for (const auto& atomic : atomics_) {
        if (!atomic->geometry() || indexOfFrame(frames, atomic->frame()) < 0) return false;
        if (std::find(geometries.begin(), geometries.end(), atomic->geometry()) == geometries.end())
            geometries.push_back(atomic->geometry());
    }
    for (const auto& light : lights_)
        if (indexOfFrame(frames, light->frame()) < 0) return false;
    return writeChunk(stream, chunk_id::Clump, [&](Stream& out) {
        const bool counts = writeChunk(out, chunk_id::Struct, [&](Stream& s) {
            return s.writeU32(static_cast<std::uint32_t>(atomics_.size())) &&
                   s.writeU32(static_cast<std::uint32_t>(lights_.size()));
        });
        if (!counts || !writeFrameList(out, frames)) return false;
        const bool geometryList =
            writeListChunk(out, chunk_id::GeometryList, geometries.size(),
                           [&](Stream& g, std::size_t i) { return geometries[i]->streamWrite(g); });
        if (!geometryList) return false;
        for (const auto& atomic : atomics_) {
            // The search cannot miss, because the loop above listed every atomic's geometry.
            const auto g = std::find(geometries.begin(), geometries.end(), atomic->geometry()) - geometries.begin();
            if (!writeAtomicChunk(out, *atomic, static_cast<std::uint32_t>(indexOfFrame(frames, atomic->frame())),
                                  static_cast<std::uint32_t>(g)))
                return false;
        }
        // Each light takes two chunks, a struct with its frame index and then the light itself;
        // streamRead counts on this pair.
        for (const auto& light : lights_) {
            const bool ok = writeChunk(out, chunk_id::Struct, [&](Stream& s) {
                return s.writeU32(static_cast<std::uint32_t>(indexOfFrame(frames, light->frame())));
            });
            if (!ok || !light->streamWrite(out)) return false;
        }
        return true;
    });
}

std::unique_ptr<Clump> Clump::streamRead(Stream& stream) {
    auto body = findAndOpenChunk(stream, chunk_id::Clump);
    if (!body) return nullptr;
    auto countFields = openChunk(*body, chunk_id::Struct);
    const auto numAtomics = countFields ? countFields->readU32() : std::nullopt;
    const auto numLights = countFields ? countFields->readU32() : std::nullopt;
    if (!numAtomics || !numLights) return nullptr;
    // A lower bound on the space needed: one header per atomic and two per light, so 3 atomics and
    // 2 lights need at least 7 * 12 = 84 bytes. The sum is done in 64 bits because a huge count
    // would wrap in 32 and pass.
    if (!body->has((std::uint64_t{*numAtomics} + 2 * std::uint64_t{*numLights}) * kChunkHeaderSize)) {
        countFields->refuseAt(0, std::to_string(*numAtomics) + " atomics and " + std::to_string(*numLights) +
                                     " lights that cannot fit in what is left");
        return nullptr;
    }
    auto frames = readFrameList(*body);
    if (!frames) return nullptr;
    auto clump = create();
    // The clump owns the tree from here on, while `frames->list` still points into it for the
    // index lookups below.
    clump->setFrame(std::move(frames->root));

    auto geometryList = openChunk(*body, chunk_id::GeometryList);
    const auto numGeometries = geometryList ? readListCount(*geometryList) : std::nullopt;
    if (!numGeometries) return nullptr;
    std::vector<GeometryPtr> geometries;
    for (std::uint32_t i = 0; i < *numGeometries; ++i) {
        auto geometry = Geometry::streamRead(*geometryList);
        if (!geometry) return nullptr;
        geometries.push_back(std::move(geometry));
    }
    for (std::uint32_t i = 0; i < *numAtomics; ++i) {
        // Noted before reading, so a refusal points at the start of the atomic's chunk and not
        // past its end.
        const std::uint64_t atomicStart = body->position();
        auto record = readAtomicChunk(*body);
        if (!record) return nullptr;
        if (record->frameIndex >= frames->list.size()) {
            body->refuseAt(atomicStart,
                           "an atomic on frame " + std::to_string(record->frameIndex) + " of " +
                               std::to_string(frames->list.size()),
                           chunk_id::Atomic);
            return nullptr;
        }
        // An atomic marked kInlineGeometry names no entry of the list and keeps whatever geometry
        // readAtomicChunk left it with.
        if (record->geometryIndex != kInlineGeometry) {
            if (record->geometryIndex >= geometries.size()) {
                body->refuseAt(atomicStart,
                               "an atomic of geometry " + std::to_string(record->geometryIndex) + " of " +
                                   std::to_string(geometries.size()),
                               chunk_id::Atomic);
                return nullptr;
            }
            record->atomic->setGeometry(geometries[record->geometryIndex]);
        }
        record->atomic->setFrame(frames->list[record->frameIndex]);
        // Appended so that file order becomes walk order, matching streamWrite.
        clump->appendAtomic(std::move(record->atomic));
    }
    for (std::uint32_t i = 0; i < *numLights; ++i) {
        auto at = openChunk(*body, chunk_id::Struct);
        if (!at) return nullptr;
        const auto frameIndex = at->readU32();
        if (!frameIndex) return nullptr;
        // Indices run from 0, so with 4 frames an index of 4 is already refused.
        if (*frameIndex >= frames->list.size()) {
            at->refuseAt(
                0, "a light on frame " + std::to_string(*frameIndex) + " of " + std::to_string(frames->list.size()));
            return nullptr;
        }
        auto light = Light::streamRead(*body);
        if (!light) return nullptr;
        light->setFrame(frames->list[*frameIndex]);
        clump->addLight(std::move(light));
    }
    return clump;
}

bool Clump::writeFile(std::string_view path) const {
    return writeFileWith(path, [&](Stream& s) { return streamWrite(s); });
}

std::unique_ptr<Clump> Clump::readFile(std::string_view path) {
    return readFileWith(path, [](Stream& s) { return streamRead(s); });
}

}  // namespace mv2::scene
