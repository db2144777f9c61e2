#pragma once

#include "engine/riders/car_body_data.h"
#include "engine/riders/traffic_vehicle.h"
#include "platform/gpu/immediate.h"
#include "platform/scene/collision.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class EIBike;

namespace mv2::gpu {
class Camera;
}
namespace mv2::physics {
class Body;
class Shape;
class World;
}  // namespace mv2::physics

// A car of the ambient traffic: a vehicle that slows for curves, stops for riders,
// changes between two lanes and carries a convex collision hull with a physics body.
// A car that touches a rider throws the rider off, or (with the course's `CrashCars`
// set) is itself knocked away by the physics world and leaves its path for good.
//
// The body belongs to the physics world: it is frozen and parked 5000 ft below the
// car while no rider is within 20 ft. All cars of one model share one hull.
class EITrafficCar : public EIVehicle {
public:
    static constexpr float kMass = 150;
    static constexpr float kLaneTwoOffset = -9;  // ft
    static constexpr float kParkingDepth = 5000;
    static constexpr float kNearRider = 20;  // ft

    // A car of the model file, or null when the model does not load. With a physics
    // world it gets a body on the hull of the model's "...Collision.dff" (its own
    // model when there is none); the hull is built once per `hullCache` and shared.
    // A hull that cannot be built leaves the car without a body.
    static std::unique_ptr<EITrafficCar> Create(EngineImplementation* engine, const std::string& modelFile,
                                                mv2::scene::World* world, const std::string& textureFolder,
                                                EIPath* path, bool wheelsFixed, mv2::physics::World* physicsWorld,
                                                std::shared_ptr<const mv2::physics::Shape>* hullCache);
    ~EITrafficCar() override;

    // Puts the car at `distance` on its path and into the path's ring; the result
    // of the drop onto the ground. A knocked-out car reports success and stays.
    bool PlaceAtDistance(float distance);
    // One frame: slowing for a curve ahead, the vehicle's move and visibility test,
    // and the lane changes. Nothing for a knocked-out or inactive car.
    void Update(float dt, mv2::scene::World* world, mv2::scene::V3d cameraPosition);
    // The vehicle's visibility test, skipped with `force` while the body is awake.
    bool UpdateVisibility(mv2::scene::V3d cameraPosition, bool force);
    // Stops for the point as the vehicle does; false for a knocked-out car.
    bool CheckObstacleAhead(const mv2::scene::V3d* point);
    // Matches the body to the model while a rider is near, parks it otherwise.
    void SyncPhysicsBody(std::span<EIBike* const> bikes);
    // The rider whose vehicle body touches the car, when the course has riders
    // thrown off by cars; null otherwise (also when the car is thrown instead).
    EIBike* CollideWithBikes(std::span<EIBike* const> bikes);
    // Draws the car (and with `drawHull` the edges of its awake hull).
    void Render(mv2::scene::World* world, bool drawHull, mv2::gpu::Camera* camera);
    // The course's sun and ambient light. A car is drawn with the lights of the world
    // it is in, which are these, so it keeps nothing of them; true.
    bool SetLights(const mv2::scene::Light* directional, const mv2::scene::Light* ambient) {
        (void)directional;
        (void)ambient;
        return true;
    }

    // Slows below the curve speed when the path ahead leaves the heading; true in a curve.
    bool SlowForCurveAhead();

    bool knockedOut = false;
    std::string modelName;
    mv2::physics::Body* body = nullptr;  // the physics world's
    mv2::physics::World* physicsWorld = nullptr;
    std::vector<mv2::scene::Line> hullEdges;  // three per hull triangle, in model space
    std::vector<mv2::gpu::Im3DVertex> hullVertices;
    mv2::scene::V3d hullCentre;
    float laneOffset = 0;
    float laneChangeClock = 0, laneChangePeriod = 0;
    int lane = 1;

private:
    EITrafficCar(EngineImplementation* engine, const std::string& modelFile, mv2::scene::World* world,
                 const std::string& textureFolder, EIPath* path, bool wheelsFixed, mv2::physics::World* physicsWorld);
    void BuildBody(const std::string& modelFile, std::shared_ptr<const mv2::physics::Shape>* hullCache);
    void ChangeLanes(float dt);
    // The body where the model stands: its matrix moved by the hull centre.
    void MatchBodyToModel();
    void ParkBody();
    bool BodyAwake() const;
    mv2::scene::V3d Position() const;
    mv2::scene::V3d Forward() const;
    void Throw(const EIBike& bike, mv2::scene::V3d contactPoint);
};
