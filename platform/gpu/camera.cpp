#include "platform/gpu/camera.h"

#include "platform/gpu/d3d_conventions.h"
#include "platform/gpu/gl.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mv2::gpu {
namespace {
// The cameras in update, the drawing one last: ending an update gives the drawing
// back to the camera it interrupted (a reflection or depth pass inside a frame, as
// Direct3D code saves and restores its render target).
std::vector<Camera*> updating;

void forget(const Camera* camera) { std::erase(updating, camera); }
}  // namespace

std::unique_ptr<Camera> Camera::create() { return std::unique_ptr<Camera>(new Camera()); }

Camera::~Camera() {
    forget(this);
    setWorld(nullptr);
}

void Camera::setWorld(scene::World* world) {
    if (world_ == world) return;
    if (world_) world_->removeCamera(*this);
    world_ = world;
    if (world_) world_->addCamera(*this);
}

Camera* Camera::current() { return updating.empty() ? nullptr : updating.back(); }

bool Camera::bindTarget() const {
    if (!raster || raster->type() == RasterType::ZBuffer || !raster->bindForDrawing(zRaster.get())) return false;
    const Rect& r = raster->rect();
    glViewport(r.x, r.y, r.w, r.h);
    glScissor(r.x, r.y, r.w, r.h);
    glEnable(GL_SCISSOR_TEST);
    return true;
}

void Camera::restoreCurrentTarget() {
    if (const Camera* drawing = current(); drawing && drawing->bindTarget()) return;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool Camera::beginUpdate() {
    if (!bindTarget()) {
        restoreCurrentTarget();
        return false;
    }
    forget(this);
    updating.push_back(this);
    return true;
}

void Camera::endUpdate() {
    if (std::find(updating.begin(), updating.end(), this) == updating.end()) return;
    const bool drawing = current() == this;
    forget(this);
    if (!drawing) return;
    // What was drawn reaches the raster's texture (resolved, mip levels made) for
    // the passes that sample it next.
    if (raster) raster->finishDrawing();
    restoreCurrentTarget();
}

void Camera::clear(scene::RGBA colour, unsigned flags) {
    GLbitfield mask = 0;
    if (flags & clear_flag::Image) {
        glClearColor(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, colour.alpha / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & clear_flag::Z) && zRaster) {
        glClearDepth(1.0);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (!mask) return;
    // A camera can be cleared outside its update (a frame clears the main camera
    // before the render camera begins); the drawing camera keeps its target.
    const bool drawing = current() == this;
    if (!drawing && !bindTarget()) {
        restoreCurrentTarget();
        return;
    }
    // Clearing writes every pixel of the area, whatever the render states say.
    GLboolean depthWrite = GL_TRUE, colourWrite[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourWrite);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(mask);
    glDepthMask(depthWrite);
    glColorMask(colourWrite[0], colourWrite[1], colourWrite[2], colourWrite[3]);
    if (!drawing) {
        if (raster) raster->finishDrawing();
        restoreCurrentTarget();
    }
}

scene::Matrix Camera::worldToCamera() const {
    if (!frame()) return scene::Matrix::identity();
    scene::Matrix ltm = frame()->ltm();
    const auto inverse = scene::invert(ltm);
    return inverse ? *inverse : scene::Matrix::identity();
}

scene::Matrix Camera::viewMatrix() const {
    // Camera space (cx, cy, cz) to picture space: x'' = z/2 - cx / (2 wx), y'' = z/2 - cy / (2 wy).
    scene::Matrix n;
    const float sx = -0.5f / viewWindowX, sy = -0.5f / viewWindowY;
    if (projection == Projection::Perspective) {
        n.right = {sx, 0, 0};
        n.up = {0, sy, 0};
        n.at = {0.5f, 0.5f, 1};
        n.pos = {0, 0, 0};
    } else {
        n.right = {sx, 0, 0};
        n.up = {0, sy, 0};
        n.at = {0, 0, 1};
        n.pos = {0.5f, 0.5f, 0};
    }
    n.update();
    return scene::multiply(worldToCamera(), n);
}

Mat4 Camera::worldToClip() const {
    // The left-handed view, the 0..1 depth and the flip into the device's clip space
    // are all d3d_conventions.cpp's; the camera draws through the same mapping as
    // the shaders that build their matrices in Direct3D's form.
    return toGlClip(d3dView(*this) * d3dProjection(*this));
}

Frustum::Frustum(const Camera& camera)
    : worldToCamera_(camera.worldToCamera()),
      nearClip_(camera.nearClip),
      farClip_(camera.farClip),
      viewWindowX_(camera.viewWindowX),
      viewWindowY_(camera.viewWindowY),
      inverseNormalX_(1 / std::sqrt(1 + camera.viewWindowX * camera.viewWindowX)),
      inverseNormalY_(1 / std::sqrt(1 + camera.viewWindowY * camera.viewWindowY)),
      projection_(camera.projection) {}

FrustumTest Frustum::testSphere(const scene::Sphere& sphere) const {
    const scene::V3d c = scene::transformPoint(sphere.center, worldToCamera_);
    const float r = sphere.radius;
    bool boundary = false;
    auto side = [&](float distance) {  // positive outside the plane
        if (distance > r) return false;
        if (distance > -r) boundary = true;
        return true;
    };
    if (!side(nearClip_ - c.z) || !side(c.z - farClip_)) return FrustumTest::Outside;
    if (projection_ == Projection::Perspective) {
        const float wx = viewWindowX_, wy = viewWindowY_;
        const float nx = inverseNormalX_, ny = inverseNormalY_;
        if (!side((c.x - wx * c.z) * nx) || !side((-c.x - wx * c.z) * nx) || !side((c.y - wy * c.z) * ny) ||
            !side((-c.y - wy * c.z) * ny))
            return FrustumTest::Outside;
    } else {
        if (!side(c.x - viewWindowX_) || !side(-c.x - viewWindowX_) || !side(c.y - viewWindowY_) ||
            !side(-c.y - viewWindowY_))
            return FrustumTest::Outside;
    }
    return boundary ? FrustumTest::Boundary : FrustumTest::Inside;
}

}  // namespace mv2::gpu
