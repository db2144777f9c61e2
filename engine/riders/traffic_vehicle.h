#pragma once

#include "engine/riders/traffic_path.h"
#include "platform/scene/clump.h"
#include "platform/scene/world.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class EngineImplementation;

// Turns a wheel of a traffic model by the distance its vehicle covers.
class EIWheelSpinner {
public:
    // The radius is that of the objects on the wheel's frame.
    explicit EIWheelSpinner(mv2::scene::Frame* wheel);
    virtual ~EIWheelSpinner() = default;

    // Turns the wheel about its own first axis by the angle that rolls `distance`
    // feet; nothing for a wheel without a radius. Every 128 turns the frame's matrix
    // is squared again, so that rounding never shears the wheel.
    void Spin(float distance);

    mv2::scene::Frame* frame = nullptr;  // not owned
    float degreesPerFoot = 0;            // 0 until first used
    float radius = 0;                    // ft
    int turns = 0;
};

// What cars and walkers of the ambient traffic have in common: a model that moves
// along a traffic path (EIPath) at a speed that accelerates towards a target or
// brakes towards 0, dropped onto the ground, tested for visibility every few frames,
// keeping its distance to the car ahead and stopping for a rider in its way. The
// course world makes, moves, tests and draws them on the engine's thread. Distances
// in feet, speeds in mph, accelerations in mph/s, times in seconds.
//
// A vehicle owns its model and its wheel spinners, never its path; it leaves its
// path's ring when destroyed. It must not outlive its path.
class EIVehicle {
public:
    static constexpr float kFeetPerSecondPerMph = 1.4666667f;
    static constexpr float kDefaultBrakingRate = 7;
    static constexpr int kWheelLeft = 0, kWheelRight = 1;

    // Loads the model from the file with the texture folder. Without a model the
    // vehicle stays unconstructed (`constructed` false); the factories then give null.
    EIVehicle(EngineImplementation* engine, const std::string& modelFile, mv2::scene::World* world,
              const std::string& textureFolder, EIPath* path, bool wheelsFixed);
    virtual ~EIVehicle();
    EIVehicle(const EIVehicle&) = delete;
    EIVehicle& operator=(const EIVehicle&) = delete;

    // Puts the vehicle on a path (or takes it off with null) and makes it visible.
    // Unless `keepDistance`, it starts at a random multiple of 20 ft along the path.
    // With a world it is active again. Leaving a path takes it out of that path's
    // ring; a vehicle that was in a ring joins the new path's ring.
    void AttachToPath(EIPath* path, mv2::scene::World* world, bool keepDistance);
    // One frame: the move, then the visibility test on every `visibilityTestPeriod`-th call.
    void Update(float dt, mv2::scene::World* world, mv2::scene::V3d cameraPosition);
    // The speed phase, the distances and the placement on the path and the ground;
    // a world given replaces the vehicle's own.
    void Move(float dt, mv2::scene::World* world = nullptr);
    // Visible when active and, with a visibility range, within it horizontally and,
    // beyond 30 ft, inside the view of the engine's render camera.
    bool UpdateVisibility(mv2::scene::V3d cameraPosition);
    // Onto the path's own collision world, else the vehicle's world (a world given
    // replaces it), tilted to the surface. False without a path or ground.
    bool DropToGround(mv2::scene::World* world);
    // Brakes for a point within 70 ft in a narrow cone ahead; otherwise accelerates
    // again. True when it brakes.
    bool StopIfObstacleAhead(const mv2::scene::V3d* point);
    // Slows or stops behind the next vehicle of the ring; true when it does.
    bool KeepGapToVehicleAhead(float dt);
    // One step of keeping the ring ordered by travelled distance.
    void UpdatePathOrder();
    // The squared distance of the path point `ahead` ft further on from the line
    // along the vehicle's heading (0 without a path or model).
    float GetPathDeviationAhead(float ahead) const;
    // Moves the model along its own right axis.
    void ShiftSideways(float distance);

    // The vehicle's watch list: the objects it was told to mind, by kind.
    static constexpr int kObstacleSameModel = 4;  // another vehicle of its model on its path
    static constexpr int kObstacleCamera = 8;     // the camera's frame
    struct Obstacle {
        const void* object = nullptr;  // not owned
        int kind = 0;
    };
    void AddObstacle(const void* object, int kind) { obstacles.push_back({object, kind}); }

    mv2::scene::Frame* ModelFrame() const { return model ? model->frame() : nullptr; }

    mv2::scene::World* world = nullptr;  // not owned
    EIPath* path = nullptr;              // not owned
    bool active = true;
    bool wheelsFixed = false;
    float heightOffset = 0;
    float baseAcceleration = 0;
    float halfLength = 0, length = 0;
    mv2::scene::V3d modelMin, modelMax;                                      // the model's bounding box corners
    std::array<std::unique_ptr<EIWheelSpinner>, 2> frontWheels, rearWheels;  // left, right
    EngineImplementation* engine = nullptr;
    mv2::scene::Atomic* firstAtomic = nullptr;  // of the model
    float boundingRadius = 0;
    TrafficRingNode* ringNode = nullptr;  // the path's
    bool accelerating = false, braking = false;
    bool positionOnlyWhenVisible = false, dropOnlyWhenVisible = false;
    bool visible = true;
    float acceleration = 0, brakingRate = 0, targetSpeed = 0, speed = 0;
    float pathDistance = 0;     // wrapped into [0, path length) before each placement
    float visibilityRange = 0;  // squared ft; 0 always visible
    int visibilityTestPeriod = 0, visibilityTestCounter = 0;
    float lookAhead = 150;
    float curveLimit = 1600;  // squared ft
    float curveSpeed = 15;
    float gap = 5;
    float sideStepSpeed = 1.8f;       // ft/s
    float frustumTestDistance = 900;  // squared ft
    bool reversed = false;
    float travelledDistance = 0;  // never wrapped; the ring's order
    std::unique_ptr<mv2::scene::Clump> model;
    bool constructed = false;
    std::vector<Obstacle> obstacles;

protected:
    // Finds the wheels by their texture names, again after the model was replaced.
    void FindWheels();
    // The model was put on the spline in this frame's move (a sideways shift of
    // lanes applies only then, so that it never adds up on a model left standing).
    bool placedThisMove_ = false;
    bool rejoinRing_ = false;  // it left a ring when taken off its path
};
