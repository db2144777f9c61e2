#pragma once

#include "platform/scene/quaternion.h"

#include <memory>
#include <string_view>
#include <vector>

namespace mv2::scene {

class Stream;

// One pose of one bone: its rotation and translation relative to its parent bone.
struct AnimKey {
    float time = 0;
    Quat rotation;
    V3d translation;
};

// A clip of a skeleton's motion (a ".anm" file): per bone a track of keys in
// time order, played over `duration` seconds.
class AnimClip {
public:
    // Null when a track is empty, the duration is not positive or not finite.
    static std::shared_ptr<AnimClip> create(float duration, std::vector<std::vector<AnimKey>> tracks);

    float duration() const { return duration_; }
    int numNodes() const { return static_cast<int>(tracks_.size()); }
    const std::vector<AnimKey>& track(int node) const { return tracks_[node]; }

    // The bone's local matrix at a time (clamped into the clip): rotation slerped
    // and translation lerped between the keys around it.
    Matrix nodeMatrix(int node, float time) const;

    // Our animation chunk (docs/formats.md); reading finds it first, and fails
    // (null, the reason in the stream's refusal()) on a chunk cut short or a clip
    // that create() refuses.
    bool streamWrite(Stream& stream) const;
    static std::shared_ptr<AnimClip> streamRead(Stream& stream);
    bool writeFile(std::string_view path) const;
    static std::shared_ptr<AnimClip> readFile(std::string_view path);

private:
    AnimClip(float duration, std::vector<std::vector<AnimKey>> tracks)
        : duration_(duration), tracks_(std::move(tracks)) {}
    float duration_;
    std::vector<std::vector<AnimKey>> tracks_;
};
using AnimClipPtr = std::shared_ptr<const AnimClip>;

}  // namespace mv2::scene
