/*
 * Loads, owns or borrows the model of a course prop and gives it sound, shadow, line tests and
 * drawing. LoadModel fills the clump, then gathers its UV-animated materials and binds the
 * keyframe animation to the hierarchy found in its frames; the per-frame update later advances
 * both. ownsClump decides whether the destructor takes the model down. The queries and drawing
 * methods work from the clump's current frame and return early when there is no clump.
 */
#include "engine/world/scene_object.h"

#include "engine/core/mv2_game.h"
#include "engine/core/sound_slots.h"
#include "engine/riders/collision_queries.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/shader_pipeline.h"
#include "engine/world/shader_pipeline_helpers.h"
#include "platform/gpu/device.h"
#include "platform/scene/chunk.h"
#include "platform/scene/stream.h"

#include <algorithm>
#include <cmath>
#include <string>

using mv2::scene::V3d;

namespace {

// The model path with its last three characters replaced (its "uva" and "anm" files).
std::string besideModel(std::string path, const char* extension) {
    // The extension's dot stays: "Courses/a.dff" with "uva" becomes "Courses\a.uva". A path
    // shorter than three characters only has its slashes changed.
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.size() >= 3) path.replace(path.size() - 3, 3, extension);
    return path;
}

bool hasUVAnimation(const mv2::scene::Material& material) { return !material.uvAnims.empty(); }

}  // namespace

EISceneObject::EISceneObject(_GameStruct* game, EngineImplementation* device, const char* modelPath,
                             const char* textureFolder, bool isSkinned)
    : gameData(game), engine(device), skinned(isSkinned), ownsClump(true) {
    LoadModel(modelPath, textureFolder);
}

EISceneObject::EISceneObject(_GameStruct* game, EngineImplementation* device, mv2::scene::Clump* model,
                             mv2::scene::AnimClipPtr clip, std::shared_ptr<mv2::scene::HAnimHierarchy> skeleton,
                             bool isSkinned)
    : gameData(game),
      engine(device),
      animation(std::move(clip)),
      hierarchy(std::move(skeleton)),
      clump(model),
      skinned(isSkinned) {
    // ownsClump keeps its default of false here, so the destructor leaves this model alone.
    if (clump) collisionSphere.radius = mv2::world::GrowRadiusByAtomics(*clump, collisionSphere.radius);
}

EISceneObject::~EISceneObject() {
    sound.reset();
    // The shadow is the object's own whoever owns the model.
    shadow.reset();
    if (clump && ownsClump) {
        uvAnimMaterials.clear();
        uvAnimDictionary.reset();
        animation.reset();
        // The clump leaves its world before it is destroyed, so that the world is not left holding
        // a dead model.
        if (ownedClump_ && ownedClump_->world()) ownedClump_->world()->removeClump(*ownedClump_);
        ownedClump_.reset();
        clump = nullptr;
    }
}

bool EISceneObject::LoadModel(const char* modelPath, const char* textureFolder) {
    const std::string model = modelPath ? modelPath : "";
    const std::string folder = textureFolder ? textureFolder : "";
    // The UV animations are made current while the model loads, so that its materials
    // take theirs; the dictionary that was current before is put back afterwards.
    const auto previousDictionary = mv2::scene::UVAnimDictionary::current();
    if (auto stream = mv2::scene::openFileStream(besideModel(model, "uva"), mv2::scene::FileMode::Read)) {
        uvAnimDictionary = mv2::scene::UVAnimDictionary::streamRead(*stream);
        if (uvAnimDictionary) mv2::scene::UVAnimDictionary::setCurrent(uvAnimDictionary);
    }
    std::unique_ptr<mv2::scene::Clump> loaded = engine ? engine->LoadDFF(model, folder, false) : nullptr;
    if (loaded) loaded = engine->InstanceClump(std::move(loaded));
    // Put back before the check for a failed load, so that neither outcome leaves this object's
    // dictionary current for the next model.
    mv2::scene::UVAnimDictionary::setCurrent(previousDictionary);
    if (!loaded) return false;
    ownedClump_ = std::move(loaded);
    clump = ownedClump_.get();

    collectUVAnimatedMaterials();
    // The circumference of a wheel of 1 ft radius (2 pi); the UV animation runs one cycle for each
    // such distance covered.
    wheelCircumference = 6.2831855f;
    collisionSphere.radius = mv2::world::GrowRadiusByAtomics(*clump, collisionSphere.radius);

    animation = mv2::scene::AnimClip::readFile(besideModel(model, "anm"));
    if (!animation) return false;
    findHierarchy();
    return false;
}

// Counts the materials of all atomics first, repeats included, so the slots always suffice.
// Atomics with 2 and 3 materials give five slots; if two distinct ones are animated, slots 0 and 1
// hold them and the other three stay null, which ends the walk in advanceUVAnimation.
void EISceneObject::collectUVAnimatedMaterials() {
    std::size_t count = 0;
    for (const auto& atomic : clump->atomics())
        if (atomic->geometry()) count += atomic->geometry()->materials.size();
    if (count == 0) return;
    uvAnimMaterials.assign(count, nullptr);
    std::size_t used = 0;
    for (const auto& atomic : clump->atomics()) {
        if (!atomic->geometry()) continue;
        for (const auto& material : atomic->geometry()->materials) {
            if (!material) continue;
            // Only the filled part is searched, so a material shared by several atomics takes one
            // slot and its time is set once per frame.
            if (hasUVAnimation(*material) && std::find(uvAnimMaterials.begin(), uvAnimMaterials.begin() + used,
                                                       material) == uvAnimMaterials.begin() + used)
                uvAnimMaterials[used++] = material;
            // Every textured material is mip-mapped with linear filtering.
            if (material->texture) material->texture->setFilter(mv2::scene::FilterMode::MipLinear);
        }
    }
}

void EISceneObject::findHierarchy() {
    mv2::scene::Frame* root = clump ? clump->frame() : nullptr;
    if (!root) return;
    mv2::scene::Frame* found = nullptr;
    // The walk goes on after a hit, but the first frame with a hierarchy in depth-first order is
    // kept.
    mv2::scene::forEachFrameDepthFirst(*root, [&](mv2::scene::Frame& frame) {
        if (!found && frame.hierarchy()) found = &frame;
    });
    if (!found) return;
    hierarchy = found->hierarchy();
    // A skinned model's atomics are given the hierarchy itself, and its matrices are computed at
    // once so that the pose at time 0 is ready before the first update. Otherwise the update flags
    // are set on the hierarchy, and its matrices wait for advanceKeyframes, which needs `animate`.
    if (skinned) {
        hierarchy->setCurrentAnim(animation);
        hierarchy->setCurrentTime(0);
        for (const auto& atomic : clump->atomics()) atomic->hierarchy = hierarchy;
        hierarchy->attach(*found);
        hierarchy->setCurrentAnim(animation);
        hierarchy->setCurrentTime(0);
        hierarchy->updateMatrices();
    } else {
        hierarchy->attach(*found);
        hierarchy->flags |= mv2::scene::hanim_flag::UpdateModellingMatrices | mv2::scene::hanim_flag::UpdateLtms;
        hierarchy->setCurrentAnim(animation);
        hierarchy->setCurrentTime(0);
    }
}

int EISceneObject::UVAnimatedMaterialCount() const {
    // With no empty slot the search ends at end(), and the count is the whole vector.
    const auto end = std::find(uvAnimMaterials.begin(), uvAnimMaterials.end(), nullptr);
    return static_cast<int>(end - uvAnimMaterials.begin());
}

bool EISceneObject::LoadSound(const char* soundPath) {
    // The old sound goes first, so a failed load leaves the object silent rather than with its
    // previous sound.
    sound.reset();
    const int volume = gameData ? gameData->Volume : 100;
    return SoundCreate3D(soundPath, sound, nullptr, volume) == 1 && sound;
}

void EISceneObject::PlaySound() {
    if (sound) sound->play(false);
}

int EISceneObject::AddToRenderList(bool animateIt) {
    // This clock matters to a play-once animation, which stops when it passes the clip's duration;
    // a looping one advances the hierarchy's own time instead.
    animationTime = 0;
    animate = animateIt;
    // The engine object must exist by now: the instance is used without a check.
    renderListIndex = MV2Game::Instance()->AddSceneObjectToRenderList(this, animateIt);
    return renderListIndex;
}

void EISceneObject::CreateShadow(mv2::scene::Light* light, mv2::scene::Light* secondLight) {
    mv2::scene::Clump* clumps[] = {clump};
    shadow = std::make_unique<EIProjectedShadow>(clumps, 1, light, secondLight);
}

bool EISceneObject::HitsLine(const mv2::scene::Line& line) {
    if (!clump || !clump->frame()) return false;
    // The centre is taken anew from the frame on each test, since the object may have moved; only
    // the radius persists between calls.
    collisionSphere.center = clump->frame()->ltm().pos + V3d{0, collisionHeight, 0};
    const auto t = mv2::scene::lineSphereParameter(line.start, line.end - line.start, collisionSphere);
    return t && std::fabs(*t) <= 1.5f;
}

// Takes the slope from the ground normal's lean along the horizontal heading. As sin(acos(k) -
// pi/2) equals -k, a normal leaning back against the heading means a climb: k = -0.0567 gives
// 5.67, cut to 5.6 percent. Without a model, a collision world or ground below, the grade is 0.
float EISceneObject::GetGroundGrade() {
    if (!clump || !clump->frame() || !collisionWorld) return 0;
    const mv2::scene::Matrix& m = clump->frame()->ltm();
    V3d heading{m.at.x, 0, m.at.z};
    mv2::scene::normalizeInPlace(heading);
    const mv2::riders::SceneCollisionWorld world(*collisionWorld);
    mv2::riders::CollisionHits hits;
    mv2::riders::IntersectLineWithWorld({m.pos, m.pos - V3d{0, 5000, 0}}, hits, &world);
    // An origin lying on or slightly under the surface can miss it, so a second line starts 10 ft
    // higher.
    if (hits.count == 0) {
        hits = {};
        const V3d raised = m.pos + V3d{0, 10, 0};
        mv2::riders::IntersectLineWithWorld({raised, raised - V3d{0, 5000, 0}}, hits, &world);
    }
    if (hits.count == 0) return 0;
    const float k = mv2::scene::dot(hits.nearestNormal, heading);
    const float alpha = (k > -0.9999f && k < 0.9999f) ? std::acos(k) : 0.0f;
    float grade = std::trunc(100 * std::sin(alpha - 1.5707964f) * 10) / 10;
    // Without the actual height scale the grade is halved, 5.6 becoming 2.8.
    if (gameData && !gameData->ActualHeightScale) grade *= 0.5f;
    return grade;
}

void EISceneObject::RenderShadowRaster(mv2::gpu::Camera* camera) {
    if (!camera || !shadow || !clump) return;
    if (clump->frame()) clump->frame()->updateObjects();
    // The caller must have the camera in an update; it is closed around the raster's own drawing
    // and reopened. The early return above comes before this, so the pair stays balanced.
    camera->endUpdate();
    shadow->UpdateRaster(-1, nullptr);
    camera->beginUpdate();
}

void EISceneObject::Render() {
    if (!clump) return;
    const MV2Game* game = MV2Game::GetInstance();
    // The game's KardosaMotorcycle is not drawn by this method, nor is its shadow.
    if (game && game->KardosaMotorcycle == this) return;
    mv2::gpu::Device* device = CurrentGpuDevice();
    if (!device) return;
    mv2::gpu::Renderer& renderer = device->renderer();
    renderer.states.alphaTestReference = 100;
    renderer.states.cull = mv2::gpu::CullMode::None;
    renderer.renderClump(*clump);
    // Culling and the alpha reference return to fixed values, not to what they were on entry, and
    // do so before the shadow is drawn.
    renderer.states.cull = mv2::gpu::CullMode::Back;
    renderer.states.alphaTestReference = 0;
    if (shadow) shadow->Render(collisionWorld);
}
