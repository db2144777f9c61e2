#pragma once

#include "platform/scene/matrix.h"
#include "platform/scene/user_data.h"

#include <functional>
#include <memory>
#include <vector>

namespace mv2::scene {

class Frame;
class HAnimHierarchy;
class World;

// What can hang on a frame and follow it: atomics, cameras, lights.
enum class FrameObjectKind { Atomic, Camera, Light, Other };

class FrameObject {
public:
    virtual ~FrameObject();
    virtual FrameObjectKind kind() const = 0;
    // Called when the frame (or one above it) has moved, so cached world data can be refreshed.
    virtual void frameMoved() {}
    // Called when a world the object was placed in is destroyed first.
    virtual void worldDestroyed(World& /*world*/) {}

    Frame* frame() const { return frame_; }
    // Hangs the object on `frame` (null takes it off its frame).
    void setFrame(Frame* frame);

private:
    friend class Frame;
    Frame* frame_ = nullptr;
};

// A node of a transformation hierarchy. Its modelling matrix places it in its
// parent's space; its world matrix (`ltm`) is the product of the chain up to the
// root and is worked out when asked for after a change. A parent owns its children.
class Frame {
public:
    static std::unique_ptr<Frame> create();
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // The modelling matrix. The mutable form marks the world matrices below as stale.
    const Matrix& matrix() const { return modelling_; }
    Matrix& matrix();
    // The world matrix: this frame's placement in world space.
    const Matrix& ltm() const;

    // Each combines a transformation with the modelling matrix in the given order.
    void translate(V3d offset, CombineOp op);
    void rotate(V3d axis, float degrees, CombineOp op);
    void scale(V3d factors, CombineOp op);
    void transform(const Matrix& m, CombineOp op);

    // Tells the objects of this frame and of all frames below that they have moved.
    void updateObjects();

    Frame* parent() const { return parent_; }
    Frame& root();
    // Takes ownership of `child` (removed from any earlier parent by the caller) and
    // appends it after the existing children. Returns the child.
    Frame& addChild(std::unique_ptr<Frame> child);
    // Detaches this frame from its parent and hands its ownership back.
    std::unique_ptr<Frame> removeFromParent();
    const std::vector<std::unique_ptr<Frame>>& children() const { return children_; }

    // Visits the direct children in order; the visitor returns false to stop.
    void forAllChildren(const std::function<bool(Frame&)>& visit);
    // Visits the objects hanging on this frame in the order they were attached.
    void forAllObjects(const std::function<bool(FrameObject&)>& visit);
    const std::vector<FrameObject*>& objects() const { return objects_; }

    // Frames in the hierarchy from this one down, this one included.
    int count() const;
    // A copy of this frame and everything below it: matrices, user data, bone ids and
    // hierarchies (unattached copies), no objects.
    std::unique_ptr<Frame> cloneHierarchy() const;

    UserData& userData() { return userData_; }
    const UserData& userData() const { return userData_; }

    // The node id that ties this frame to a bone of an animation hierarchy (-1: none).
    std::int32_t hanimId() const { return hanimId_; }
    void setHAnimId(std::int32_t id) { hanimId_ = id; }
    // The animation hierarchy whose root bone this frame is, if any.
    const std::shared_ptr<HAnimHierarchy>& hierarchy() const { return hierarchy_; }
    void setHierarchy(std::shared_ptr<HAnimHierarchy> hierarchy) { hierarchy_ = std::move(hierarchy); }

private:
    Frame() = default;
    void markStale();

    Matrix modelling_;
    mutable Matrix ltm_;
    mutable bool ltmStale_ = true;
    Frame* parent_ = nullptr;
    std::vector<std::unique_ptr<Frame>> children_;
    std::vector<FrameObject*> objects_;
    UserData userData_;
    std::int32_t hanimId_ = -1;
    std::shared_ptr<HAnimHierarchy> hierarchy_;

    friend class FrameObject;
};

// Every frame of a hierarchy, depth first: a frame, then each child's subtree in order.
void forEachFrameDepthFirst(Frame& root, const std::function<void(Frame&)>& visit);

}  // namespace mv2::scene
