#pragma once

#include "platform/scene/atomic.h"
#include "platform/scene/light.h"

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace mv2::scene {

class Stream;
class World;

// A model: a frame hierarchy with the atomics (and lights) that hang on it. The
// clump owns its frames, atomics and lights.
class Clump {
public:
    static std::unique_ptr<Clump> create();
    ~Clump();
    Clump(const Clump&) = delete;
    Clump& operator=(const Clump&) = delete;

    // The root of the frame hierarchy (null until one is set).
    Frame* frame() const { return frame_.get(); }
    void setFrame(std::unique_ptr<Frame> frame);

    // An atomic added goes first: walks visit the atomic added last first, so atomics
    // written one by one in the reverse of the walk order and added back in file
    // order walk as they did (the course streams rely on it).
    Atomic& addAtomic(std::unique_ptr<Atomic> atomic);
    std::unique_ptr<Atomic> removeAtomic(Atomic& atomic);
    int numAtomics() const { return static_cast<int>(atomics_.size()); }
    // The atomics in walk order.
    const std::vector<std::unique_ptr<Atomic>>& atomics() const { return atomics_; }
    // Visits the atomics; return false to stop. False when the walk was stopped.
    bool forAllAtomics(const std::function<bool(Atomic&)>& visit);

    Light& addLight(std::unique_ptr<Light> light);
    const std::vector<std::unique_ptr<Light>>& lights() const { return lights_; }

    World* world() const { return world_; }

    // A copy: the frames cloned, every atomic cloned (sharing its geometry) onto
    // the copy's frame at the same place in the hierarchy. The copy owns its
    // skeletons: a skinned atomic is posed by the twin of its skeleton, attached to
    // the copy's bone frames (so each copy plays its own animation).
    std::unique_ptr<Clump> clone() const;

    // Our clump chunk: frames, geometries, atomics, lights (docs/formats.md).
    // Reading finds the next clump chunk, passing over chunks of other types, and
    // fails (null, the reason in the stream's refusal()) when anything in it is cut
    // short, damaged or names a frame or geometry that is not there.
    bool streamWrite(Stream& stream) const;
    static std::unique_ptr<Clump> streamRead(Stream& stream);
    bool writeFile(std::string_view path) const;
    static std::unique_ptr<Clump> readFile(std::string_view path);

private:
    friend class World;
    Clump() = default;
    // Puts an atomic last in walk order (a clump read or copied keeps its order).
    Atomic& appendAtomic(std::unique_ptr<Atomic> atomic);
    std::unique_ptr<Frame> frame_;
    std::vector<std::unique_ptr<Atomic>> atomics_;
    std::vector<std::unique_ptr<Light>> lights_;
    World* world_ = nullptr;
};

// The frames of a hierarchy in depth-first order, and the index of a frame in it (-1).
std::vector<Frame*> listFrames(Frame& root);
int indexOfFrame(const std::vector<Frame*>& frames, const Frame* frame);

// The skeletons of a copied clump: each source skeleton gets one twin, attached to
// the copy's bone frames, that every copied atomic it posed shares, so the copy's
// frames drive the copy's skins and the copy outlives the source. `from` and `to`
// are the two frame trees in depth-first order (listFrames), the copy made by
// cloneHierarchy; both lists must outlive this object.
class SkeletonTwins {
public:
    SkeletonTwins(const std::vector<Frame*>& from, const std::vector<Frame*>& to);
    // Null for null (and when the copy has no frames).
    std::shared_ptr<HAnimHierarchy> twinOf(const std::shared_ptr<HAnimHierarchy>& source);

private:
    const std::vector<Frame*>& from_;
    const std::vector<Frame*>& to_;
    std::vector<std::pair<const HAnimHierarchy*, std::shared_ptr<HAnimHierarchy>>> twins_;
};

}  // namespace mv2::scene
