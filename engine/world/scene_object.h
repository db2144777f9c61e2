#pragma once

#include "engine/core/game_struct.h"
#include "engine/world/shader_pipeline_projected_shadow.h"
#include "platform/audio/sound.h"
#include "platform/scene/anim_clip.h"
#include "platform/scene/clump.h"
#include "platform/scene/collision.h"
#include "platform/scene/hanim.h"
#include "platform/scene/spline.h"
#include "platform/scene/uv_anim.h"
#include "platform/scene/world.h"

#include <memory>
#include <vector>

class EngineImplementation;

namespace mv2::gpu {
class Camera;
}

// A prop of the course world that can move: a model with an optional keyframe
// animation (the "anm" file beside the model), an optional animation of its textures
// (the "uva" file beside it) played by the distance it covers, an optional positional
// sound, a collision sphere for line tests, an optional projected shadow, and an
// optional path: a spline it drives along by itself, kept on the ground and banked
// into curves. Trigger props, the direction arrow, the lead motorcycles and the
// pedestrians' collision wrappers are scene objects; the engine object keeps them in
// its render list and the course renderer draws those whose `animate` is set.
// Distances in feet, speeds in miles per hour, angles in degrees, times in seconds.
class EISceneObject {
public:
    static constexpr float kUVCycle = 1.33333f;  // seconds of one UV-animation cycle
    static constexpr float kFeetPerSecondPerMph = 1.4666667f;
    static constexpr float kLeadAhead = 15;  // the path keeps the object this far ahead
    static constexpr float kFollowRate = 5;  // speed and bank follow their targets per second
    static constexpr float kMaxBank = 20;
    static constexpr float kLeastBank = 0.005f;

    // Loads its own model (LoadModel); the object exists when the model is missing,
    // without a clump.
    EISceneObject(_GameStruct* gameData, EngineImplementation* engine, const char* modelPath, const char* textureFolder,
                  bool skinned);
    // Over a model that stays its owner's (the pedestrians'): the collision radius comes
    // from the model's atomics.
    EISceneObject(_GameStruct* gameData, EngineImplementation* engine, mv2::scene::Clump* clump,
                  mv2::scene::AnimClipPtr animation, std::shared_ptr<mv2::scene::HAnimHierarchy> hierarchy,
                  bool skinned);
    virtual ~EISceneObject();
    EISceneObject(const EISceneObject&) = delete;
    EISceneObject& operator=(const EISceneObject&) = delete;

    // Loads the model, its UV animations and its keyframe animation. Always false: the
    // callers go by `clump`.
    bool LoadModel(const char* modelPath, const char* textureFolder);
    // The positional sound, at the game's volume; true when one was made.
    bool LoadSound(const char* path);
    void PlaySound();
    // Restarts the animation, sets `animate` and appends the object to the engine
    // object's render list (again, on every call); the index in the list.
    int AddToRenderList(bool animateIt);
    void SetPlayOnce(bool flag) { playOnce = flag; }
    void SetCollisionRadius(float feet) { collisionSphere.radius = feet; }
    void SetCollisionHeight(float feet) { collisionHeight = feet; }
    // A projected shadow of the model, cast from the light.
    void CreateShadow(mv2::scene::Light* light, mv2::scene::Light* secondLight);

    // One frame: animations, speed toward `targetSpeed` (negative: place the object at
    // `leadDistance` instead), the distance along the path (closing on the point 15 ft
    // ahead of `leadDistance`), and the placement on the path, the ground and the bank.
    // Fixed props are updated with (dt, 0, 0).
    void Update(float dt, float leadDistance, float targetSpeed);
    // Whether the line passes within the collision sphere, up to 1.5 lengths away.
    bool HitsLine(const mv2::scene::Line& line);
    // The grade of the ground under the object, percent with one decimal.
    float GetGroundGrade();
    // Draws the shadow's raster with the camera's update suspended.
    void RenderShadowRaster(mv2::gpu::Camera* camera);
    // Draws the model, then its shadow.
    void Render();

    // The materials the UV step visits: those of `uvAnimMaterials` up to the first empty slot.
    int UVAnimatedMaterialCount() const;

    _GameStruct* gameData = nullptr;
    EngineImplementation* engine = nullptr;
    mv2::scene::AnimClipPtr animation;
    std::shared_ptr<mv2::scene::HAnimHierarchy> hierarchy;
    mv2::scene::Clump* clump = nullptr;
    mv2::scene::Sphere collisionSphere;
    bool skinned = false;
    bool ownsClump = false;
    float collisionHeight = 0;
    int renderListIndex = -1;
    float animationTime = 0;
    bool playOnce = false;
    std::unique_ptr<mv2::audio::Sound> sound;
    const mv2::scene::Spline* path = nullptr;
    mv2::scene::World* collisionWorld = nullptr;
    float lateralOffset = 0;
    float pathDistance = 0;
    float speed = 0;
    float targetSpeed = 0;
    std::shared_ptr<mv2::scene::UVAnimDictionary> uvAnimDictionary;
    // One slot per material of the model: the distinct UV-animated ones first, in the
    // order found, the rest empty.
    std::vector<mv2::scene::MaterialPtr> uvAnimMaterials;
    float wheelCircumference = 0;
    float uvAnimTime = 0;
    float pathLength = 0;
    std::unique_ptr<EIProjectedShadow> shadow;
    bool banks = false;
    float bankAngle = 0;
    float smoothedBank = 0;
    bool animate = false;

private:
    void findHierarchy();
    void collectUVAnimatedMaterials();
    void advanceKeyframes(float dt);
    void advanceUVAnimation(float dt);
    void advanceDistance(float dt, float leadDistance, float& distance);
    void placeOnPath(float dt, float distance);
    // The bank toward the path's curve ahead of the object, smoothed (step 7 of an update).
    float computeBank(float dt, bool wrap);

    std::unique_ptr<mv2::scene::Clump> ownedClump_;
};
