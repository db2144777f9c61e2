// Drawing a rider, the frames the cameras follow, and the release of its models.
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/ride_history.h"
#include "engine/riders/bike_model_callbacks.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/bone_tree.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/clump_helpers.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/shader_pipeline_projected_shadow.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/renderer.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/world.h"

using namespace mv2::scene;

namespace {

constexpr int kHeadBone = 20;             // the skeleton bone the first-person camera hangs at
constexpr int kDrinkingClip = 9;          // the clip in which the hand holds the bottle
constexpr int kBikeAlphaReference = 100;  // spokes and chain rings are cut out by alpha

// Turns a frame about the world's up axis through its own position.
void turnAboutWorldUp(Frame& frame, float degrees) {
    // The position is copied first because the next call changes it. Moving to the origin before
    // turning keeps the frame in place; a turn on its own would swing it around its parent's
    // origin.
    const V3d at = frame.matrix().pos;
    frame.translate(-at, CombineOp::Post);
    frame.rotate({0, 1, 0}, degrees, CombineOp::Post);
    frame.translate(at, CombineOp::Post);
}

void moveAlong(Frame& frame, V3d direction, float distance) { frame.translate(direction * distance, CombineOp::Post); }

Frame* frameOf(const std::unique_ptr<Clump>& clump) { return clump ? clump->frame() : nullptr; }

mv2::gpu::Renderer* rendererOf(const EngineImplementation* engine) {
    return engine && engine->d3dDevice ? &engine->d3dDevice->renderer() : nullptr;
}

}  // namespace

// Brings the frames and the shadow raster up to date, then draws vehicle, bottle, shadows and
// rider in that order. Which models appear depends on cameraMode, last set by GetCameraTarget, on
// the ragdoll and on the debug view. With no camera the first stage is skipped.
void EIBike::Render(mv2::gpu::Camera* camera) {
    mv2::gpu::Renderer* renderer = rendererOf(engine);
    Frame* vehicleFrame = frameOf(vehicleClump);
    Frame* riderFrame = frameOf(riderClump);
    const bool debugView = game && game->DebugDisplay;
    if (camera) {
        if (vehicleFrame) vehicleFrame->updateObjects();
        if (riderFrame) riderFrame->updateObjects();
        // When a ragdoll and a rider shadow both exist, the rasters are made further down instead,
        // one for the vehicle and one for the rider.
        if (shadow && !(riderShadow && ragdoll)) {
            // Runners, skiers and skaters draw their shadow through the generic
            // pipeline, and take their own back afterwards.
            std::vector<int> pipelines;
            const bool onFoot = mv2::riders::IsOnFoot(vehicleKind) && riderClump;
            if (onFoot)
                for (const auto& atomic : riderClump->atomics()) {
                    pipelines.push_back(atomic->pipeline);
                    mv2::riders::SetAtomicPipelineCB(*atomic, atomic_pipeline::Generic);
                }
            UpdateShadowRaster(*shadow, camera, -1, nullptr);
            // The saved list follows the order of the clump's atomics, so index i belongs to the
            // same atomic. It is empty for riders not on foot, and then nothing is restored.
            for (std::size_t i = 0; i < pipelines.size(); ++i)
                mv2::riders::SetAtomicPipelineCB(*riderClump->atomics()[i], pipelines[i]);
        }
    }
    if (!renderer) return;

    if (collisionClump && collisionClump->frame() && vehicleFrame) {
        Frame& collisionFrame = *collisionClump->frame();
        // While there is no ragdoll the collision model copies the vehicle's matrix. Once there is
        // one, its own matrix stands and is only orthonormalized.
        if (!ragdoll) collisionFrame.matrix() = vehicleFrame->matrix();
        collisionFrame.matrix().orthonormalize();
        collisionFrame.updateObjects();
    }
    if (debugView && collisionClump) {
        renderer->renderClump(*collisionClump);
    } else if (vehicleClump) {
        // A full copy of the states, put back after the vehicle so that the alpha reference and
        // the disabled culling do not reach later draws.
        const mv2::gpu::RenderStates saved = renderer->states;
        if (sport == 0) {
            renderer->states.alphaTestReference = kBikeAlphaReference;
            renderer->states.cull = mv2::gpu::CullMode::None;
        }
        // With a handlebars model present, the full vehicle is left out in the camera modes other
        // than 1, except for a ragdoll or sport 2.
        if (cameraMode == 1 || !handlebarsClump || ragdoll || sport == 2) renderer->renderClump(*vehicleClump);
        renderer->states = saved;
    }

    if (riderClump && debugView && ragdoll) DrawRagdollBones();
    if (riderClump && animIndex == kDrinkingClip && handGripBone.exists && bottleModel)
        renderer->renderAtomic(*bottleModel);

    if (!EIBikeServices::Get().RiderShadowsHidden()) {
        const EIRagdollBone* first = FirstRagdollBone();
        // After a crash the vehicle and the rider can lie apart, so each shadow gets its own
        // raster: one from the vehicle's world matrix, one from the first ragdoll bone.
        if (riderShadow && ragdoll && vehicleFrame && first && first->matrix) {
            UpdateShadowRaster(*shadow, camera, 0, &vehicleFrame->ltm());
            shadow->Render(world);
            UpdateShadowRaster(*riderShadow, camera, 0, first->matrix);
            riderShadow->Render(world);
        } else if (shadow) {
            shadow->Render(world);
        }
    }

    // Outside camera mode 1 the own rider's model would be in the way of the view from its head,
    // so it is left out. Sport 2 and a ragdoll are still drawn; in the debug view the ragdoll's
    // bones replace the model.
    const bool ownHidden = controlMode == BikeControlMode::OwnRider && cameraMode != 1 && !ragdoll && sport != 2;
    if (riderClump && (!debugView || !ragdoll) && !ownHidden) renderer->renderClump(*riderClump);
}

const EIRagdollBone* EIBike::FirstRagdollBone() const {
    // Records are indexed by bone number modulo 1000, the same rule CreatePhysicsBodies fills them
    // by: id 1003 is record 3. After DestroyRagdollBones the list is empty and the result is null.
    const int index = rootBoneId % 1000;
    return index >= 0 && index < static_cast<int>(ragdollBones.size()) ? &ragdollBones[index] : nullptr;
}

// The debug view's ragdoll: each bone's primitive where the bone stands, or its box.
void EIBike::DrawRagdollBones() {
    mv2::gpu::Renderer* renderer = rendererOf(engine);
    if (!renderer) return;
    for (const EIRagdollBone& bone : ragdollBones) {
        // The list has room for every bone number in the tree, so records of bones that got no
        // body have no matrix.
        if (!bone.matrix) continue;
        if (bone.debugModel && bone.debugModel->frame()) {
            Frame& frame = *bone.debugModel->frame();
            // Starting from the bone's matrix on every draw keeps the shift and scale from adding
            // up over frames. Both are applied in the bone's own space, the scale before the shift
            // reaches the model, so the shift keeps its full size.
            frame.matrix() = *bone.matrix;
            frame.translate(bone.debugShift, CombineOp::Pre);
            frame.scale(bone.debugScale, CombineOp::Pre);
            frame.updateObjects();
            renderer->renderAtomic(*bone.debugModel);
        } else {
            EIBoneTree::DrawBoneBox(engine->d3dDevice->immediate(), bone, *bone.matrix);
        }
    }
}

// A shadow's raster is drawn by cameras of its own, outside the frame's camera
// update: that update is suspended around it and taken up again.
void EIBike::UpdateShadowRaster(EIProjectedShadow& which, mv2::gpu::Camera* camera, int index, const Matrix* matrix) {
    // Only a camera that is current is suspended, and only then is it resumed; otherwise
    // beginUpdate would open an update nobody had started.
    const bool suspended = camera && mv2::gpu::Camera::current() == camera;
    if (suspended) camera->endUpdate();
    which.UpdateRaster(index, matrix);
    if (suspended) camera->beginUpdate();
}

void EIBike::RenderHandlebars() {
    mv2::gpu::Renderer* renderer = rendererOf(engine);
    if (!renderer || !handlebarsClump || cameraMode == 2) return;
    if (engine->camera && engine->camera->swingAngle != 0) return;  // the camera swings for a look-back
    renderer->renderClump(*handlebarsClump);
}

void EIBike::PlaceHandlebarsAtCamera(Frame* cameraFrame, float dt) {
    if (Frame* frame = frameOf(handlebarsClump); frame && cameraFrame) {
        frame->matrix() = cameraFrame->ltm();
        // The half turn reverses the model's own forward axis, so the moves below use the camera's
        // axes instead: 2 ahead and 0.5 down.
        mv2::world::RotateFrameAboutOwnAxis(frame, 180, mv2::world::kAxisUp);
        const Matrix& camera = cameraFrame->ltm();
        moveAlong(*frame, camera.at, 2);
        moveAlong(*frame, camera.up, -0.5f);
        frame->updateObjects();
    }
    // In the first-person views the frame update leaves the clips alone: they step
    // here, the handlebars' with them. A rower's already stepped in the update.
    if (dt > 0 && !ClipsStepInFrameUpdate()) UpdateAnimation(dt, game ? game->Cadence : 0);
}

// The last digit of mode is the camera mode, so 10 also means mode 0 but asks for the turned view
// of a rowing shell. The call has side effects: it stores cameraMode for the drawing methods and
// may move the rider's frame. A missing rider model falls back to the vehicle's frame, which can
// itself be null.
Frame* EIBike::GetCameraTarget(int mode) {
    cameraMode = mode % 10;
    const int m = cameraMode;
    Frame* riderFrame = frameOf(riderClump);
    if (!riderFrame) return frameOf(vehicleClump);
    // An existing ragdoll frame takes precedence over every camera mode.
    if (ragdoll && ragdollFrame) return ragdollFrame.get();
    const bool shell = vehicleKind == VehicleKind::RowingShell;
    if (m == 1) return riderFrame;
    if (m == 2 && shell) {
        // The turn is added to the frame as it stands, so a second call undoes it unless the
        // rider's matrix was set afresh in between.
        turnAboutWorldUp(*riderFrame, 180);
        return riderFrame;
    }
    // Any other mode has no target here, and the caller gets null.
    if (m != 0 && m != 2) return nullptr;
    if (!headFrame) return riderFrame;
    if (headFramePlaced) {
        if (shell && m == 0) {
            if (mode < 10) {
                moveAlong(*riderFrame, riderFrame->matrix().at, 0.5f);
            } else {
                turnAboutWorldUp(*riderFrame, 180);
                // The forward axis is read after the turn, so this moves the frame 1.5 backwards
                // as seen from its former heading.
                moveAlong(*riderFrame, riderFrame->matrix().at, 1.5f);
            }
        }
        // The head frame hangs on the rider's frame, so updating the rider carries it along.
        riderFrame->updateObjects();
        return headFrame;
    }
    return PlaceHeadFrame(*riderFrame);
}

// The first-person camera frame, worked out once from the head bone and hung on the
// rider model's frame.
Frame* EIBike::PlaceHeadFrame(Frame& riderFrame) {
    if (Frame* vehicleFrame = frameOf(vehicleClump)) riderFrame.matrix() = vehicleFrame->matrix();
    riderFrame.updateObjects();
    Frame& head = *headFrame;
    Matrix m = riderFrame.ltm();
    // A skeleton needs at least 21 nodes to have this bone; with fewer, the camera starts from the
    // rider frame's own position. The bone's position is in the model's space and is taken to the
    // world here.
    if (riderHierarchy && riderHierarchy->numNodes() > kHeadBone)
        m.pos = transformPoint(riderHierarchy->matrices()[kHeadBone].pos, riderFrame.ltm());
    m.orthonormalize();
    head.matrix() = m;
    moveAlong(head, head.matrix().at, 0.2f);
    const int kind = static_cast<int>(vehicleKind);
    if (mv2::riders::IsBoat(vehicleKind)) moveAlong(head, head.matrix().up, 0.6f);
    if (vehicleKind == VehicleKind::RowingShell) {
        turnAboutWorldUp(riderFrame, 180);
        head.rotate({1, 0, 0}, 10, CombineOp::Pre);
    } else {
        head.rotate({1, 0, 0}, -10, CombineOp::Pre);
    }
    // The first match wins, so a boat gets 0.2 only if its kind is neither 1 nor 202.
    const float forward = kind == 1 ? -2.0f : kind == 202 ? 1.0f : mv2::riders::IsBoat(vehicleKind) ? 0.2f : 0.0f;
    mv2::world::TranslateFrameAlongAxis(&head, forward, mv2::world::kAxisAt);

    // Only the position worked out above is kept; the camera's own tilt is a fixed 5 degrees. The
    // earlier rotation still matters because it steers the forward move.
    Matrix hung = Matrix::rotation({1, 0, 0}, 5);
    const auto toRider = invert(riderFrame.ltm());
    // The head was placed in world space but becomes a child, so its position is converted. With
    // an unrotated rider at (100, 0, 0), a head at (100, 5, 1) becomes (0, 5, 1).
    hung.pos = toRider ? transformPoint(head.matrix().pos, *toRider) : V3d{};
    head.matrix() = hung;
    // Ownership passes to the rider's frame, while headFrame stays behind as a plain pointer.
    // ReleaseResources recognises this state by the empty headFrameOwned.
    riderFrame.addChild(std::move(headFrameOwned));
    riderFrame.updateObjects();
    headFramePlaced = true;
    return headFrame;
}

V3d EIBike::GetViewPosition() const {
    // After a crash the view follows the thrown rider rather than the vehicle.
    if (crashed && ragdollFrame) return ragdollFrame->ltm().pos;
    if (const Frame* frame = frameOf(vehicleClump)) return frame->ltm().pos;
    return {};
}

void EIBike::ReleaseResources() {
    history.reset();
    riderSound3D = nullptr;
    riderSound.reset();
    // Once placed, the head frame belongs to the rider's frame and is detached while that frame
    // still exists. One that was never placed goes with headFrameOwned below.
    if (headFrame && !headFrameOwned && headFrame->parent()) headFrame->removeFromParent();
    headFrame = nullptr;
    headFrameOwned.reset();
    ragdollFrame.reset();
    ReleaseDraggedBody();  // before the body it may hold goes
    if (vehicleBody && physicsWorld) physicsWorld->destroyBody(vehicleBody);
    // Must be null before ReleaseRagdoll, which would otherwise freeze the body just destroyed.
    vehicleBody = nullptr;
    // Has to run before the bone trees are reset, since it restores the matrices of their
    // skeletons.
    ReleaseRagdoll();
    crashBoneTree.reset();
    boneTree.reset();
    riderShadow.reset();
    shadow.reset();

    // Each clump leaves the world before it is destroyed, so the world keeps no pointer to it.
    mv2::world::RemoveClumpFromWorld(crashClump.get());
    crashClump.reset();
    crashAnim.reset();
    crashHierarchy.reset();

    bottleModel.reset();
    bottleModelFrame.reset();
    mv2::world::RemoveClumpFromWorld(riderClump.get());
    riderClump.reset();
    riderAnims.clear();
    riderHierarchy.reset();

    collisionClump.reset();

    if (bottleAtomic) bottleAtomic->flags |= atomic_flag::Render;  // the bottle goes back on the bike
    // These pointers own nothing and are dropped before the vehicle's clump is destroyed.
    bottleAtomic = nullptr;
    bottleFrame = nullptr;
    wheelFrames = {};
    steeringFrame = nullptr;
    mv2::world::RemoveClumpFromWorld(vehicleClump.get());
    if (vehicleClump) mv2::riders::DestroyAllAtomics(*vehicleClump);
    vehicleClump.reset();
    vehicleAnims.clear();
    vehicleHierarchy.reset();

    mv2::world::RemoveClumpFromWorld(handlebarsClump.get());
    if (handlebarsClump) mv2::riders::DestroyAllAtomics(*handlebarsClump);
    handlebarsClump.reset();
    handlebarsAnims.clear();
    handlebarsHierarchy.reset();

    uvAnims.clear();
    uvAnimDictionary.reset();
    animDurations.clear();
    handlebarsDurations.clear();
}
