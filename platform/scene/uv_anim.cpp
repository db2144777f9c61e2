/*
 * Plays, looks up and streams keyframed texture-coordinate transforms. An animation sorts its keys
 * once when built, setTime() wraps the play time into the duration, and transform() blends the two
 * keys around that time. The dictionary hands out shared pointers, so everyone who finds the same
 * animation also shares its play time. Reading goes through the same constructor, so the keys in a
 * file need not be in time order.
 */
#include "platform/scene/uv_anim.h"

#include "platform/scene/chunk.h"
#include "platform/scene/current_slot.h"

#include <algorithm>
#include <cmath>

namespace mv2::scene {
namespace {

constexpr std::uint32_t kUVAnimKind = 2;
// One key in the stream: its time and six transform values, four bytes each, 28 in all.
constexpr std::uint32_t kUVKeySize = 7 * 4;

CurrentSlot<UVAnimDictionary>& currentSlot() {
    static CurrentSlot<UVAnimDictionary> slot;
    return slot;
}

}  // namespace

// The order matters: scaling by 2 and then shifting u by 3 gives u' = 2u + 3, while shifting first
// gives u' = 2u + 6.
UVTransform combine(const UVTransform& p, const UVTransform& q) {
    // As 3 x 3 matrices [a c e; b d f; 0 0 1]: q times p.
    return {q[0] * p[0] + q[2] * p[1], q[1] * p[0] + q[3] * p[1],        q[0] * p[2] + q[2] * p[3],
            q[1] * p[2] + q[3] * p[3], q[0] * p[4] + q[2] * p[5] + q[4], q[1] * p[4] + q[3] * p[5] + q[5]};
}

UVAnim::UVAnim(std::string name, float duration, std::vector<UVKey> keys)
    : name_(std::move(name)), duration_(duration), keys_(std::move(keys)) {
    // transform() searches by time, so the keys must be sorted; a stable sort keeps keys of equal
    // time in the order given.
    std::stable_sort(keys_.begin(), keys_.end(), [](const UVKey& a, const UVKey& b) { return a.time < b.time; });
}

void UVAnim::setTime(float t) {
    if (!std::isfinite(t)) t = 0;
    // Rounding down also wraps negative times: with a duration of 2, t = 5 becomes 1 and t = -0.5
    // becomes 1.5.
    time_ = duration_ > 0 ? t - std::floor(t / duration_) * duration_ : 0;
}

UVTransform UVAnim::transform() const {
    if (keys_.empty()) return kUVIdentity;
    if (time_ <= keys_.front().time) return keys_.front().transform;
    if (time_ >= keys_.back().time) return keys_.back().transform;
    // For a time strictly between the first and last keys, next is the first later key and next -
    // 1 the last one at or before it. Keys at 1 and 3 with time 1.5 give f = 0.25.
    const auto next =
        std::upper_bound(keys_.begin(), keys_.end(), time_, [](float t, const UVKey& k) { return t < k.time; });
    const UVKey& b = *next;
    const UVKey& a = *(next - 1);
    const float f = b.time > a.time ? (time_ - a.time) / (b.time - a.time) : 0;
    UVTransform out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = a.transform[i] + (b.transform[i] - a.transform[i]) * f;
    return out;
}

std::shared_ptr<UVAnimDictionary> UVAnimDictionary::current() { return currentSlot().get(); }

void UVAnimDictionary::setCurrent(std::shared_ptr<UVAnimDictionary> dictionary) {
    currentSlot().set(std::move(dictionary));
}

UVAnimPtr UVAnimDictionary::find(std::string_view name) const {
    // add() does not look for duplicate names; the earliest one added is found.
    for (const auto& anim : anims_)
        if (anim->name() == name) return anim;
    return nullptr;
}

void UVAnimDictionary::add(UVAnimPtr anim) {
    // Null is dropped here because find(), forAll() and streamWrite() dereference every entry
    // unchecked.
    if (anim) anims_.push_back(std::move(anim));
}

void UVAnimDictionary::forAll(const std::function<void(UVAnim&)>& visit) const {
    for (const auto& anim : anims_) visit(*anim);
}

bool UVAnimDictionary::streamWrite(Stream& stream) const {
    return writeListChunk(stream, chunk_id::UVAnimDictionary, anims_.size(), [&](Stream& out, std::size_t i) {
        const auto& anim = anims_[i];
        return writeChunk(out, chunk_id::AnimAnimation, [&](Stream& a) {
            return writeChunk(a, chunk_id::Struct,
                              [&](Stream& s) {
                                  if (!s.writeU32(kUVAnimKind) || !s.writeReal(anim->duration()) ||
                                      !s.writeU32(static_cast<std::uint32_t>(anim->keys().size())))
                                      return false;
                                  for (const auto& key : anim->keys())
                                      if (!s.writeReal(key.time) || !s.writeReals(key.transform)) return false;
                                  return true;
                              }) &&
                   writeStringChunk(a, anim->name());
        });
    });
}

std::shared_ptr<UVAnimDictionary> UVAnimDictionary::streamRead(Stream& stream) {
    auto body = findAndOpenChunk(stream, chunk_id::UVAnimDictionary);
    if (!body) return nullptr;
    const auto count = readListCount(*body);
    if (!count) return nullptr;
    auto dictionary = create();
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto chunk = openChunk(*body, chunk_id::AnimAnimation);
        auto fields = chunk ? openChunk(*chunk, chunk_id::Struct) : std::nullopt;
        if (!fields) return nullptr;
        const auto kind = fields->readU32();
        const auto duration = fields->readReal();
        const auto keyCount = fields->readU32();
        // The count is checked before the vector is sized, in 64 bits: 153391690 keys need
        // 4294967320 bytes, which would wrap to 24 in 32 bits.
        if (kind != kUVAnimKind || !duration || !keyCount || !fields->has(std::uint64_t{*keyCount} * kUVKeySize))
            return nullptr;
        std::vector<UVKey> keys(*keyCount);
        for (auto& key : keys) {
            const auto time = fields->readReal();
            // A time that is not a number has no place in an order and would break the
            // constructor's sort.
            if (!time || !std::isfinite(*time) || !fields->readReals(key.transform)) return nullptr;
            key.time = *time;
        }
        auto name = readStringChunk(*chunk);
        if (!name) return nullptr;
        dictionary->add(std::make_shared<UVAnim>(std::move(*name), *duration, std::move(keys)));
    }
    return dictionary;
}

}  // namespace mv2::scene
