#pragma once

#include "engine/riders/traffic_vehicle.h"
#include "platform/scene/anim_clip.h"
#include "platform/scene/collision.h"
#include "platform/scene/hanim.h"

#include <memory>
#include <span>
#include <string>

class EISceneObject;

// A walker of the ambient traffic, on courses whose traffic style is 4: a skinned,
// animated person who walks a traffic path in either direction at a little over
// 3 mph, keeping to a side offset of its own, stands still while a rider's wheels
// run into it and walks on afterwards. Walkers are in no path's ring, keep no gap
// and have no physics body; a scene object gives each its collision sphere.
class EIPedestrian : public EIVehicle {
public:
    static constexpr float kWalkAcceleration = 3.5f;     // mph/s, also the first target speed
    static constexpr float kLaneChangePeriod = 999999;   // s: walkers keep their lane
    static constexpr float kStandingPose = 0.267f;       // s into the walk cycle
    static constexpr float kCollisionRadius = 0.625f;    // ft
    static constexpr float kCollisionHeight = 0.5f;      // ft above the model's frame
    static constexpr float kHitBrakingRate = 999999.9f;  // a walker that is hit stands at its next move

    // A walker of the model file, or null when the model does not load. A missing
    // ".anm" beside the model, or a model without a skeleton, leaves it unanimated.
    static std::unique_ptr<EIPedestrian> Create(EngineImplementation* engine, const std::string& modelFile,
                                                mv2::scene::World* world, const std::string& textureFolder,
                                                EIPath* path, bool wheelsFixed);
    ~EIPedestrian() override;

    // Puts the walker at `distance` on its path, facing its way, at its side offset;
    // the result of the drop onto the ground.
    bool PlaceAtDistance(float distance);
    // One frame, while active: the walk cycle (the standing pose while it stands),
    // the vehicle's move and visibility test, and its side offset.
    void Update(float dt, mv2::scene::World* world, mv2::scene::V3d cameraPosition);
    // Whether any of the segments passes through the walker's collision sphere.
    bool IsHitByLines(std::span<const mv2::scene::Line> lines);
    void Render(mv2::scene::World* world);

    // The walker side offset of a lane 1..5: 0, -1.25, -2.5, -3.75, -5 ft.
    static float SideOffsetOfLane(int lane);

    mv2::scene::AnimClipPtr walkAnimation;
    std::shared_ptr<mv2::scene::HAnimHierarchy> hierarchy;
    std::unique_ptr<EISceneObject> sceneObject;
    int lane = 1;
    float laneChangeClock = 0, laneChangePeriod = kLaneChangePeriod;
    float sideOffset = 0, targetSideOffset = 0;
    std::string modelName;

private:
    EIPedestrian(EngineImplementation* engine, const std::string& modelFile, mv2::scene::World* world,
                 const std::string& textureFolder, EIPath* path, bool wheelsFixed);
    void LoadWalkAnimation(const std::string& modelFile);
    void ChooseTextureVariant(const std::string& textureFolder);
    void KeepSideOffset(float dt);
};

// The walkers' part of a rider's collision test (after the scene objects found no
// hit), with the lines the rider's wheels swept in this frame: a walker a line
// passes through stands still at its next move; one that is not hit and is not
// accelerating walks on. The index of the last walker hit, -1 when none is (or no
// line is given). Null entries are passed over.
int StopPedestriansHitByLines(std::span<EIPedestrian* const> pedestrians, std::span<const mv2::scene::Line> lines);
