// The peloton's dynamic camera: the moves of PelotonCameraConfig.xml played about
// the camera frame in id order, moves whose path crosses the terrain skipped, and
// the view pushed aside where a probe sphere touches the terrain.
#include "engine/riders/collision_queries.h"
#include "engine/riders/collision_world.h"
#include "engine/riders/crash_physics.h"
#include "engine/riders/peloton.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "platform/gpu/camera.h"
#include "platform/physics/world.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>

using mv2::scene::V3d;

namespace {

constexpr int kTerrainTries = 10;
constexpr float kSideLimit = 3;     // ft of sideways offset below which the probe stops pushing
constexpr float kSideStep = 0.25f;  // ft towards the centre line per try
const V3d kProbeAtCamera{0, 1.32f, 4};

// Each axis grows by the fraction delta of its start value per second.
V3d moved(const PelotonCamera& camera, float seconds) {
    const V3d& s = camera.startOffset;
    const V3d& d = camera.delta;
    return {s.x + d.x * s.x * seconds, s.y + d.y * s.y * seconds, s.z + d.z * s.z * seconds};
}

float towardsZero(float v, float step) { return v > 0 ? std::max(0.0f, v - step) : std::min(0.0f, v + step); }

// The camera values a child element names; false for any other name.
bool setCameraValue(PelotonCamera& camera, const char* name, float value) {
    if (std::strcmp(name, "startOffsetX") == 0) return camera.startOffset.x = value, true;
    if (std::strcmp(name, "startOffsetY") == 0) return camera.startOffset.y = value, true;
    if (std::strcmp(name, "startOffsetZ") == 0) return camera.startOffset.z = value, true;
    if (std::strcmp(name, "deltaX") == 0) return camera.delta.x = value, true;
    if (std::strcmp(name, "deltaY") == 0) return camera.delta.y = value, true;
    if (std::strcmp(name, "deltaZ") == 0) return camera.delta.z = value, true;
    if (std::strcmp(name, "duration") == 0) return camera.duration = value, true;
    return false;
}

// The next element in document order: the first child, else the next sibling, else
// the next sibling of the nearest ancestor that has one.
const tinyxml2::XMLElement* nextInDocument(const tinyxml2::XMLElement* element) {
    if (const tinyxml2::XMLElement* child = element->FirstChildElement()) return child;
    for (const tinyxml2::XMLNode* at = element; at; at = at->Parent())
        if (const tinyxml2::XMLElement* sibling = at->NextSiblingElement()) return sibling;
    return nullptr;
}

}  // namespace

bool EIPeloton::ReadCameraConfig(const std::string& file) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS) return false;
    // The switches are never reset: whatever follows them in document order is read under them.
    bool peloton = false, config = false, dynamic = false;
    int stored = 0;
    for (const tinyxml2::XMLElement* e = document.FirstChildElement(); e; e = nextInDocument(e)) {
        const char* name = e->Name();
        if (std::strcmp(name, "peloton") == 0) {
            peloton = true;
        } else if (peloton && !config && std::strcmp(name, "config") == 0) {
            const char* product = e->Attribute("productType");
            config = product && std::strcmp(product, "bike") == 0 && setup_.sport == 0;
        } else if (config && std::strcmp(name, "dynamic_cameras") == 0) {
            dynamic = true;
        } else if (dynamic && std::strcmp(name, "camera") == 0) {
            int id = 0;
            if (e->QueryIntAttribute("id", &id) != tinyxml2::XML_SUCCESS || cameras_.count(id)) continue;
            PelotonCamera camera;
            camera.id = id;
            for (const tinyxml2::XMLElement* value = e->FirstChildElement(); value;
                 value = value->NextSiblingElement()) {
                const char* valueName = value->Attribute("name");
                if (valueName) setCameraValue(camera, valueName, value->FloatAttribute("value", 0));
            }
            cameras_[id] = camera;
            ++stored;
        }
    }
    currentCamera_ = cameras_.empty() ? nullptr : &cameras_.begin()->second;
    return stored > 0;
}

bool EIPeloton::LineBlocked(V3d from, V3d to) const {
    if (!setup_.collisionWorld) return false;
    mv2::riders::CollisionHits hits;
    mv2::riders::IntersectLineWithWorld({from, to}, hits, setup_.collisionWorld);
    return hits.count > 0;
}

// The next move in id order whose way from the current offset is clear of the terrain.
void EIPeloton::NextCamera() {
    const mv2::scene::Matrix& frame = cameraFrame_->ltm();
    const V3d from = transformPoint(cameraOffset_, frame);
    auto next = [&](const PelotonCamera* camera) {
        auto it = cameras_.upper_bound(camera->id);
        return it == cameras_.end() ? &cameras_.begin()->second : &it->second;
    };
    const PelotonCamera* began = currentCamera_;
    const PelotonCamera* candidate = next(began);
    while (candidate != began && LineBlocked(from, transformPoint(candidate->startOffset, frame)))
        candidate = next(candidate);
    currentCamera_ = candidate;
}

void EIPeloton::UpdateDynamicCamera(float now, float /*dt*/) {
    if (!currentCamera_) return;
    if (cameraStart_ == 0) cameraStart_ = now;
    if (hold_) {
        if (!holdTaken_) heldElapsed_ = now - cameraStart_, holdTaken_ = true;
    } else if (holdTaken_) {
        // The move goes on from where the hold stopped it; the time held does not count.
        cameraStart_ = now - heldElapsed_;
        heldElapsed_ = 0;
        holdTaken_ = false;
    }
    if (!hold_ && now > cameraStart_ + currentCamera_->duration) {
        push_ = {};
        NextCamera();
        cameraStart_ = now;
    }
    const bool pushed = push_.x != 0 || push_.y != 0 || push_.z != 0;
    cameraOffset_ = moved(*currentCamera_, !hold_ && !pushed ? now - cameraStart_ : heldElapsed_) + push_;
    AvoidTerrain();
}

// A probe sphere ahead of the main camera: while it touches the terrain the view
// swings towards the centre line, keeping its distance from the frame.
void EIPeloton::AvoidTerrain() {
    if (!cameraBody_ || !setup_.physicsWorld || !setup_.terrain) return;
    const mv2::gpu::Camera* main =
        setup_.engine && setup_.engine->camera ? setup_.engine->camera->GetMainRwCamera() : nullptr;
    if (!main || !main->frame()) return;
    mv2::physics::Matrix probe = mv2::riders::MatrixToPhysics(main->frame()->ltm());
    probe.pos = probe.transformPoint(kProbeAtCamera);
    cameraBody_->setMatrix(probe);
    mv2::riders::CollisionHits hits;
    for (int i = 0; i < kTerrainTries; ++i) {
        mv2::riders::CollideBodyWithTerrain(*setup_.physicsWorld, cameraBody_, setup_.terrain, hits);
        if (hits.count == 0 || std::fabs(cameraOffset_.x) <= kSideLimit) return;
        const float l = length(cameraOffset_);
        cameraOffset_.x = towardsZero(cameraOffset_.x, kSideStep);
        push_.x = towardsZero(push_.x, kSideStep);
        const bool behind = cameraOffset_.z < 0;
        const float z2 = l * l - cameraOffset_.y * cameraOffset_.y - cameraOffset_.x * cameraOffset_.x;
        cameraOffset_.z = std::sqrt(std::max(0.0f, z2));
        if (behind) cameraOffset_.z = -cameraOffset_.z, push_.z = -push_.z;
        // The probe is tried again where the new offset puts the camera.
        probe.pos = transformPoint(cameraOffset_, cameraFrame_->ltm());
        cameraBody_->setMatrix(probe);
    }
}
