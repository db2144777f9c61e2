#include "platform/scene/frame.h"

#include "platform/scene/hanim.h"

#include <algorithm>

namespace mv2::scene {

FrameObject::~FrameObject() {
    if (frame_) std::erase(frame_->objects_, this);
}

void FrameObject::setFrame(Frame* frame) {
    if (frame_ == frame) return;
    if (frame_) std::erase(frame_->objects_, this);
    frame_ = frame;
    if (frame_) frame_->objects_.push_back(this);
    frameMoved();
}

std::unique_ptr<Frame> Frame::create() { return std::unique_ptr<Frame>(new Frame()); }

Frame::~Frame() {
    // Objects outlive their frame in some owners' order of destruction; they must
    // not keep a dangling pointer to it.
    for (FrameObject* object : objects_) object->frame_ = nullptr;
    // The bone frames of a hierarchy go with its root bone; a skeleton that an atomic
    // still holds must not write into them afterwards.
    if (hierarchy_) hierarchy_->detach();
}

Matrix& Frame::matrix() {
    markStale();
    return modelling_;
}

void Frame::markStale() {
    // A stale frame has only stale frames below it (a world matrix below is worked
    // out through this one, which makes it fresh), so the walk can stop there.
    if (ltmStale_) return;
    ltmStale_ = true;
    for (auto& child : children_) child->markStale();
}

const Matrix& Frame::ltm() const {
    if (ltmStale_) {
        ltm_ = parent_ ? multiply(modelling_, parent_->ltm()) : modelling_;
        ltmStale_ = false;
    }
    return ltm_;
}

void Frame::translate(V3d offset, CombineOp op) {
    matrix().translate(offset, op);
    updateObjects();
}
void Frame::rotate(V3d axis, float degrees, CombineOp op) {
    matrix().rotate(axis, degrees, op);
    updateObjects();
}
void Frame::scale(V3d factors, CombineOp op) {
    matrix().scale(factors, op);
    updateObjects();
}
void Frame::transform(const Matrix& m, CombineOp op) {
    matrix().transform(m, op);
    updateObjects();
}

void Frame::updateObjects() {
    markStale();
    forEachFrameDepthFirst(*this, [](Frame& f) {
        for (FrameObject* object : f.objects_) object->frameMoved();
    });
}

Frame& Frame::root() {
    Frame* f = this;
    while (f->parent_) f = f->parent_;
    return *f;
}

Frame& Frame::addChild(std::unique_ptr<Frame> child) {
    Frame& added = *child;
    added.parent_ = this;
    children_.push_back(std::move(child));
    added.ltmStale_ = false;  // let markStale walk the new subtree
    added.markStale();
    return added;
}

std::unique_ptr<Frame> Frame::removeFromParent() {
    if (!parent_) return nullptr;
    auto& siblings = parent_->children_;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; });
    std::unique_ptr<Frame> self = std::move(*it);
    siblings.erase(it);
    parent_ = nullptr;
    ltmStale_ = false;
    markStale();
    return self;
}

void Frame::forAllChildren(const std::function<bool(Frame&)>& visit) {
    for (auto& child : children_)
        if (!visit(*child)) return;
}

void Frame::forAllObjects(const std::function<bool(FrameObject&)>& visit) {
    // A copy, so a visitor may take an object off this frame.
    const auto objects = objects_;
    for (FrameObject* object : objects)
        if (!visit(*object)) return;
}

int Frame::count() const {
    int n = 1;
    for (const auto& child : children_) n += child->count();
    return n;
}

std::unique_ptr<Frame> Frame::cloneHierarchy() const {
    auto copy = create();
    copy->modelling_ = modelling_;
    copy->userData_ = userData_;
    copy->hanimId_ = hanimId_;
    if (hierarchy_) copy->hierarchy_ = hierarchy_->cloneDetached();
    for (const auto& child : children_) copy->addChild(child->cloneHierarchy());
    return copy;
}

void forEachFrameDepthFirst(Frame& root, const std::function<void(Frame&)>& visit) {
    visit(root);
    for (const auto& child : root.children()) forEachFrameDepthFirst(*child, visit);
}

}  // namespace mv2::scene
