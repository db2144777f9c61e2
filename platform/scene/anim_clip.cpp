/*
 * Builds, samples and stores clips of bone motion. Clips given in memory and clips read from a
 * chunk both go through create(), which rejects unusable values and sorts each track by time, so
 * nodeMatrix() can binary search the keys without checking them again. A clip is written as kind,
 * bone count and duration, then for each bone a key count and its keys, and streamRead() takes
 * them in that same order. The file functions only wrap the stream ones.
 */
#include "platform/scene/anim_clip.h"

#include "platform/scene/chunk.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace mv2::scene {
namespace {
constexpr std::uint32_t kClipKind = 1;
// Stored bytes of one key, eight reals of 4 bytes each, so 10 keys take 320 bytes.
constexpr std::uint32_t kKeySize = 8 * 4;
constexpr std::uint32_t kMaxNodes = 1024;
}  // namespace

// Rotations are kept as given here; streamRead() normalizes its own before it calls this.
std::shared_ptr<AnimClip> AnimClip::create(float duration, std::vector<std::vector<AnimKey>> tracks) {
    if (!std::isfinite(duration) || duration <= 0 || tracks.empty()) return nullptr;
    for (auto& track : tracks) {
        if (track.empty()) return nullptr;
        for (const AnimKey& k : track) {
            const float values[8] = {k.time,          k.rotation.imag.x, k.rotation.imag.y, k.rotation.imag.z,
                                     k.rotation.real, k.translation.x,   k.translation.y,   k.translation.z};
            for (const float v : values)
                if (!std::isfinite(v)) return nullptr;  // keys must sort, and poses must be numbers
        }
        // Being stable, the sort keeps keys of equal time in the order they were given, which
        // decides the pose at a jump.
        std::stable_sort(track.begin(), track.end(),
                         [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
    }
    return std::shared_ptr<AnimClip>(new AnimClip(duration, std::move(tracks)));
}

Matrix AnimClip::nodeMatrix(int node, float time) const {
    if (node < 0 || node >= numNodes()) return Matrix::identity();
    const auto& keys = tracks_[node];
    auto pose = [](const AnimKey& key) {
        Matrix m = key.rotation.toMatrix();
        m.pos = key.translation;
        return m;
    };
    // Written as a negation so that a NaN time also gets the first pose. Past this line and the
    // next, time lies strictly inside the track, so the search below finds a key that has another
    // before it.
    if (!(time > keys.front().time)) return pose(keys.front());
    if (time >= keys.back().time) return pose(keys.back());
    // Finds the first key later than time. With keys at 0, 1, 1 and 2 and time 1, that is the key
    // at 2, and the second key at 1 is the one before it.
    const auto next =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const AnimKey& k) { return t < k.time; });
    const AnimKey& b = *next;
    const AnimKey& a = *(next - 1);
    // With keys at 1 and 3 and time 1.5, f is 0.25.
    const float f = b.time > a.time ? (time - a.time) / (b.time - a.time) : 0;
    Matrix m = slerp(a.rotation, b.rotation, f).toMatrix();
    m.pos = lerp(a.translation, b.translation, f);
    return m;
}

bool AnimClip::streamWrite(Stream& stream) const {
    return writeChunk(stream, chunk_id::AnimAnimation, [&](Stream& s) {
        if (!s.writeU32(kClipKind) || !s.writeU32(static_cast<std::uint32_t>(tracks_.size())) ||
            !s.writeReal(duration_))
            return false;
        for (const auto& track : tracks_) {
            if (!s.writeU32(static_cast<std::uint32_t>(track.size()))) return false;
            for (const AnimKey& k : track) {
                const float values[8] = {k.time,          k.rotation.imag.x, k.rotation.imag.y, k.rotation.imag.z,
                                         k.rotation.real, k.translation.x,   k.translation.y,   k.translation.z};
                if (!s.writeReals(values)) return false;
            }
        }
        return true;
    });
}

std::shared_ptr<AnimClip> AnimClip::streamRead(Stream& stream) {
    auto s = findAndOpenChunk(stream, chunk_id::AnimAnimation);
    if (!s) return nullptr;
    const auto kind = s->readU32();
    const auto nodes = s->readU32();
    const auto duration = s->readReal();
    if (!kind || !nodes || !duration) return nullptr;
    // Checked before the tracks are allocated, so a damaged count cannot ask for a huge vector.
    if (*kind != kClipKind || *nodes == 0 || *nodes > kMaxNodes) {
        s->refuseAt(0, "a clip of kind " + std::to_string(*kind) + " with " + std::to_string(*nodes) +
                           " bones (kind 1 and 1 to 1024 bones are read)");
        return nullptr;
    }
    std::vector<std::vector<AnimKey>> tracks(*nodes);
    for (auto& track : tracks) {
        const auto count = s->readU32();
        if (!count) return nullptr;
        // The product is taken in 64 bits: 0x08000000 keys of 32 bytes would wrap to 0 in 32 bits
        // and pass.
        if (!s->has(std::uint64_t{*count} * kKeySize)) {
            // Stepping back 4 bytes puts the refusal on the count itself.
            s->refuseAt(s->position() - 4, std::to_string(*count) + " keys that cannot fit in what is left");
            return nullptr;
        }
        track.resize(*count);
        for (AnimKey& k : track) {
            float v[8];
            if (!s->readReals(v)) return nullptr;
            // The imaginary parts are stored before the real one, as streamWrite() puts them.
            k = {v[0], normalized(Quat{{v[1], v[2], v[3]}, v[4]}), {v[5], v[6], v[7]}};
        }
    }
    auto clip = create(*duration, std::move(tracks));
    if (!clip)
        s->refuseAt(0, "a clip whose duration is not above 0, with a bone without keys, or a key that is not a number");
    return clip;
}

bool AnimClip::writeFile(std::string_view path) const {
    return writeFileWith(path, [&](Stream& s) { return streamWrite(s); });
}

std::shared_ptr<AnimClip> AnimClip::readFile(std::string_view path) {
    return readFileWith(path, [](Stream& s) { return streamRead(s); });
}

}  // namespace mv2::scene
