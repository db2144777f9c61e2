/*
 * Moves a car along its path and keeps a physics body in step with its model. Create loads the
 * model and BuildBody gives it a hull; PlaceAtDistance enters it in the path's ring. Update sets
 * the speed flags, moves the model and shifts it between lanes, while SyncPhysicsBody and
 * CollideWithBikes wake the body at the model's place for a near rider and park it otherwise. The
 * model leads and the body follows until Throw turns this round and sets `knockedOut`, which
 * Update, PlaceAtDistance and SyncPhysicsBody test first so as not to pull the car back.
 */
#include "engine/riders/traffic_car.h"

#include "engine/core/course_data_struct.h"
#include "engine/core/mv2_game.h"
#include "engine/riders/collision_queries.h"
#include "engine/riders/crash_physics.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/rider_random.h"
#include "engine/world/clump_helpers.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "platform/gpu/device.h"
#include "platform/gpu/renderer.h"
#include "platform/physics/body.h"
#include "platform/physics/shape.h"
#include "platform/physics/world.h"

#include <algorithm>
#include <cmath>

using mv2::scene::V3d;

namespace {

constexpr float kAcceleration = 3.5f;                         // mph/s
constexpr float kCruiseSpeed = 35;                            // mph
// The 9 ft between the lanes take 5 s.
constexpr float kLaneSpeed = 1.8f;                            // ft/s sideways while changing lanes
constexpr int kLaneChangeBase = 60, kLaneChangeSpread = 120;  // s
constexpr float kInertiaMass = 105;   // the inertia is worked out for a lighter car than the body's mass
constexpr float kThrowScale = 1.5f;   // a knocked car flies off at this many times the rider's speed
constexpr float kThrowLift = 30;      // and its rise is this much stronger
constexpr int kAlphaReference = 100;  // windows and wheels are cut out by alpha
const mv2::scene::RGBA kHullColour{255, 255, 0, 255};

// Squared and without the height: callers compare it with a squared reach, and a rider on a bridge
// above counts as near.
float horizontalDistanceSquared(V3d a, V3d b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Where a frame stands in the space of the model's root frame: the hull is
// gathered in the car model's own space, whatever the root's own placement.
mv2::scene::Matrix inModelSpace(const mv2::scene::Frame& frame, const mv2::scene::Frame& root) {
    // The frame's world matrix is applied first, then the root's inverse takes the result back
    // into model space. A root that cannot be inverted leaves the world matrix.
    const auto rootInverse = mv2::scene::invert(root.ltm());
    return rootInverse ? mv2::scene::multiply(frame.ltm(), *rootInverse) : frame.ltm();
}

// The file name without its folder.
std::string withoutFolder(const std::string& file) {
    const auto slash = file.find_last_of("/\\");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The hull of a model: the corners of every triangle in model space, and the edges
// of the triangles for the debug drawing; the box grows by every vertex as stored.
struct HullPoints {
    std::vector<V3d> corners;
    std::vector<mv2::scene::Line> edges;
    V3d boxMin{0, 0, 0}, boxMax{0, 0, 0};
    bool anyVertex = false;
};

HullPoints gatherHull(const mv2::scene::Clump& hull) {
    HullPoints points;
    const mv2::scene::Frame* root = hull.frame();
    for (const auto& atomic : hull.atomics()) {
        const auto& geometry = atomic->geometry();
        if (!geometry || !atomic->frame() || !root) continue;
        const auto& vertices = geometry->morphTarget.vertices;
        for (const V3d& v : vertices) {
            // The first vertex sets both corners of the box; growing it from (0, 0, 0) would draw
            // the origin into every box.
            points.boxMin = points.anyVertex
                                ? mv2::scene::V3d{std::min(points.boxMin.x, v.x), std::min(points.boxMin.y, v.y),
                                                  std::min(points.boxMin.z, v.z)}
                                : v;
            points.boxMax = points.anyVertex
                                ? mv2::scene::V3d{std::max(points.boxMax.x, v.x), std::max(points.boxMax.y, v.y),
                                                  std::max(points.boxMax.z, v.z)}
                                : v;
            points.anyVertex = true;
        }
        const mv2::scene::Matrix placement = inModelSpace(*atomic->frame(), *root);
        for (const auto& triangle : geometry->triangles) {
            V3d c[3];
            bool inRange = true;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t index = triangle.vertices[static_cast<std::size_t>(k)];
                // One index out of range drops the whole triangle, so corners keep coming in
                // threes.
                if (index >= vertices.size()) {
                    inRange = false;
                    break;
                }
                c[k] = mv2::scene::transformPoint(vertices[index], placement);
            }
            if (!inRange) continue;
            // Corners are not merged: a vertex shared by four triangles is added four times and
            // weighs four times in the centre BuildBody works out.
            points.corners.insert(points.corners.end(), {c[0], c[1], c[2]});
            points.edges.insert(points.edges.end(), {{c[0], c[1]}, {c[1], c[2]}, {c[2], c[0]}});
        }
    }
    return points;
}

}  // namespace

EITrafficCar::EITrafficCar(EngineImplementation* device, const std::string& modelFile, mv2::scene::World* dropWorld,
                           const std::string& textureFolder, EIPath* onPath, bool fixedWheels,
                           mv2::physics::World* physics)
    : EIVehicle(device, modelFile, dropWorld, textureFolder, onPath, fixedWheels),
      modelName(withoutFolder(modelFile)),
      physicsWorld(physics) {
    acceleration = baseAcceleration = kAcceleration;
    brakingRate = kDefaultBrakingRate;
    accelerating = true;
    targetSpeed = kCruiseSpeed;
    mv2::riders::RiderRandom& random = mv2::riders::RiderRandom::Get();
    // Both draws come from the shared random source, period first and lane second; swapping them
    // changes what a given sequence yields. The period is 60 to 179 s and the lane 1 or 2.
    laneChangePeriod = static_cast<float>(kLaneChangeBase + random.Below(kLaneChangeSpread));
    lane = 1 + random.Below(2);
    laneOffset = lane == 2 ? kLaneTwoOffset : 0;
}

std::unique_ptr<EITrafficCar> EITrafficCar::Create(EngineImplementation* engine, const std::string& modelFile,
                                                   mv2::scene::World* world, const std::string& textureFolder,
                                                   EIPath* path, bool wheelsFixed, mv2::physics::World* physicsWorld,
                                                   std::shared_ptr<const mv2::physics::Shape>* hullCache) {
    // The constructor is private, where std::make_unique cannot reach it.
    std::unique_ptr<EITrafficCar> car(
        new EITrafficCar(engine, modelFile, world, textureFolder, path, wheelsFixed, physicsWorld));
    if (!car->constructed) return nullptr;
    if (physicsWorld) car->BuildBody(modelFile, hullCache);
    return car;
}

// The model belongs to the base class and is freed after this destructor has run, so the body goes
// while the model still exists. The physics world must outlive its cars.
EITrafficCar::~EITrafficCar() {
    // A body left behind would move a model that is gone; its destructor callback
    // frees the body data.
    if (body && physicsWorld) physicsWorld->destroyBody(body);
    hullEdges.clear();
    hullVertices.clear();
}

void EITrafficCar::BuildBody(const std::string& modelFile, std::shared_ptr<const mv2::physics::Shape>* hullCache) {
    // The last four characters are taken as the extension: "van.dff" becomes "vanCollision.dff".
    const std::string hullFile =
        (modelFile.size() > 4 ? modelFile.substr(0, modelFile.size() - 4) : std::string()) + "Collision.dff";
    std::unique_ptr<mv2::scene::Clump> hullModel = engine->LoadDFF(hullFile, "", false);
    // Gathered before InstanceClump below takes `model` over. The points are copies, so the hull
    // model can go at once.
    const HullPoints points = gatherHull(hullModel ? *hullModel : *model);
    hullModel.reset();

    std::vector<V3d> centred = points.corners;
    if (!centred.empty()) {
        V3d sum{0, 0, 0};
        for (const V3d& c : centred) sum = sum + c;
        // The mean of the corners becomes the body's origin. With x at 0, 0 and 6 the mean is 2
        // and the corners move to -2, -2 and 4; MatchBodyToModel adds the 2 back.
        hullCentre = sum * (1.0f / static_cast<float>(centred.size()));
        for (V3d& c : centred) c = c - hullCentre;
    }
    // The edges stay uncentred because Render draws them with the model's matrix. Edge i fills
    // vertices 2i and 2i + 1.
    hullEdges = points.edges;
    hullVertices.assign(hullEdges.size() * 2, {});
    for (std::size_t i = 0; i < hullEdges.size(); ++i) {
        hullVertices[2 * i] = {hullEdges[i].start, kHullColour};
        hullVertices[2 * i + 1] = {hullEdges[i].end, kHullColour};
    }

    // The wheels and the first atomic point into the clump, so both are looked up again in the one
    // that comes back.
    model = engine->InstanceClump(std::move(model));
    if (!model) return;
    FindWheels();
    firstAtomic = mv2::world::GetFirstAtomic(model.get());

    std::shared_ptr<const mv2::physics::Shape> localHull;
    // The first car fills an empty slot and later ones reuse its shape. Nothing compares the slot
    // with the model file, so callers need one slot per model. A failed build leaves it empty and
    // the next car tries again.
    std::shared_ptr<const mv2::physics::Shape>& hull = hullCache ? *hullCache : localHull;
    if (!hull) hull = mv2::physics::Shape::convexHull(centred);
    if (!hull) return;

    body = physicsWorld->createBody(hull, mv2::riders::MatrixToPhysics(model->frame()->ltm()));
    if (!body) return;
    // Inertia of a solid box: mass / 12 times the summed squares of the two sides across the axis.
    // A box 6 wide, 5 high and 14 long gives (25 + 196) x 8.75 = 1933.75 about x.
    const V3d size = points.boxMax - points.boxMin;
    const float k = kInertiaMass / 12;
    body->setMassMatrix(kMass, (size.y * size.y + size.z * size.z) * k, (size.x * size.x + size.z * size.z) * k,
                        (size.x * size.x + size.y * size.y) * k);
    mv2::riders::AttachCarBodyData(*body, model.get(), hullCentre, &body);
    body->setForceCallback(mv2::riders::ApplyGravityCB);
    // Coming to rest must not put the body to sleep, because BodyAwake is read as the sign that a
    // rider was near.
    body->setAutoFreeze(false);
    physicsWorld->freezeBody(*body);
}

bool EITrafficCar::PlaceAtDistance(float distance) {
    if (knockedOut) return true;
    if (!path || !(path->length > 0) || !std::isfinite(distance)) return false;
    float d = distance;
    // On a 300 ft path, 310 becomes 10.
    if (d >= path->length) d = std::fmod(d, path->length);
    // Done before the ring insertion, so a car that cannot be put on the spline does not become
    // one that others keep a gap to.
    if (!mv2::world::PositionFrameOnSpline(ModelFrame(), path->spline, path->length, d, 0, false, false)) return false;
    if (!ringNode) ringNode = path->InsertVehicle(this, d);
    pathDistance = travelledDistance = d;
    const bool grounded = DropToGround(nullptr);
    laneOffset = lane == 2 ? kLaneTwoOffset : 0;
    return grounded;
}

// In a curve the car brakes above the curve speed, gains speed below it and does neither exactly
// at it. Outside a curve both flags are left as they are.
bool EITrafficCar::SlowForCurveAhead() {
    if (!(GetPathDeviationAhead(lookAhead) > curveLimit)) return false;
    if (speed > curveSpeed) {
        braking = true;
        accelerating = false;
    } else {
        braking = false;
        accelerating = speed < curveSpeed;
    }
    return true;
}

void EITrafficCar::Update(float dt, mv2::scene::World* dropWorld, V3d cameraPosition) {
    if (knockedOut || !active) return;
    // The flags have to be set before the move that acts on them. The lane shift comes last, since
    // the move puts the car back on the path's line and would undo it.
    SlowForCurveAhead();
    EIVehicle::Update(dt, dropWorld, cameraPosition);
    ChangeLanes(dt);
}

void EITrafficCar::ChangeLanes(float dt) {
    if (!path || path->lanes <= 1) return;
    laneChangeClock += dt;
    if (laneChangeClock > laneChangePeriod) {
        lane = lane >= path->lanes ? 1 : lane + 1;
        laneChangeClock = 0;
    }
    // Lane one is offset 0 and lane two -9, and the clamps end the slide there. At dt = 0.1 a
    // frame changes the offset by 0.18 ft.
    if (lane == 1) laneOffset = std::min(0.0f, laneOffset + kLaneSpeed * dt);
    if (lane == 2) laneOffset = std::max(kLaneTwoOffset, laneOffset - kLaneSpeed * dt);
    // This applies the whole offset, not the frame's step, so the car must have just been put back
    // on its path; otherwise the shifts would add up.
    if (laneOffset < 0 && placedThisMove_) ShiftSideways(-laneOffset);
}

bool EITrafficCar::UpdateVisibility(V3d cameraPosition, bool force) {
    if (body && force && BodyAwake()) return visible;
    return EIVehicle::UpdateVisibility(cameraPosition);
}

bool EITrafficCar::CheckObstacleAhead(const V3d* point) {
    if (knockedOut) return false;
    return StopIfObstacleAhead(point);
}

bool EITrafficCar::BodyAwake() const { return body && !body->isFrozen(); }

V3d EITrafficCar::Position() const { return ModelFrame() ? ModelFrame()->ltm().pos : V3d{}; }
V3d EITrafficCar::Forward() const { return ModelFrame() ? ModelFrame()->ltm().at : V3d{0, 0, 1}; }

void EITrafficCar::MatchBodyToModel() {
    if (!body || !ModelFrame()) return;
    mv2::physics::Matrix m = mv2::riders::MatrixToPhysics(ModelFrame()->ltm());
    // The centre is turned with the car before it is added. For a car facing +x at (100, 0, 50)
    // with its centre 1 ft ahead, the body goes to (101, 0, 50).
    m.pos = m.pos + m.rotate(hullCentre);
    body->setMatrix(m);
}

void EITrafficCar::ParkBody() {
    if (!body || !ModelFrame()) return;
    mv2::physics::Matrix m = mv2::riders::MatrixToPhysics(ModelFrame()->ltm());
    // Only the body sinks; the model stays on the road because it does not follow the body before
    // a throw.
    m.pos.y -= kParkingDepth;
    body->setMatrix(m);
    physicsWorld->freezeBody(*body);
}

void EITrafficCar::SyncPhysicsBody(std::span<EIBike* const> bikes) {
    if (knockedOut || !body) return;
    const V3d here = Position();
    const float reach = kNearRider * kNearRider;
    for (const EIBike* bike : bikes) {
        if (!bike) continue;
        const V3d bikeAt =
            bike->vehicleClump && bike->vehicleClump->frame() ? bike->vehicleClump->frame()->ltm().pos : V3d{};
        // Either the vehicle or the view position within 20 ft makes a rider near; exactly 20 ft
        // does not. One near rider is enough.
        if (horizontalDistanceSquared(bikeAt, here) >= reach &&
            horizontalDistanceSquared(bike->GetViewPosition(), here) >= reach)
            continue;
        MatchBodyToModel();
        physicsWorld->unfreezeBody(*body);
        // The body's speed is the car's mph figure taken as feet per second.
        if (speed > 0) body->setVelocity(Forward() * speed);
        return;
    }
    if (BodyAwake()) ParkBody();
}

EIBike* EITrafficCar::CollideWithBikes(std::span<EIBike* const> bikes) {
    if (!firstAtomic || !body) return nullptr;
    const V3d here = Position();
    const float reach = kNearRider * kNearRider;
    EIBike* hit = nullptr;
    mv2::riders::CollisionHits contacts;
    for (EIBike* bike : bikes) {
        if (!bike || bike->crashed || horizontalDistanceSquared(bike->startPosition, here) >= reach) continue;
        // The body may still be frozen at parking depth, so it is woken and brought to the model
        // before contacts are asked for.
        physicsWorld->unfreezeBody(*body);
        MatchBodyToModel();
        mv2::riders::CollideBodies(*physicsWorld, body, bike->vehicleBody, contacts);
        if (contacts.count > 0) {
            hit = bike;
            break;
        }
    }
    if (!hit) {
        // A knocked-out car's model follows its body, so parking would drag the car underground.
        if (BodyAwake() && !knockedOut) ParkBody();
        return nullptr;
    }
    const _CourseDataStruct* course = MV2Game::GetCourseData();
    const bool carsCrash = course && course->CrashCars;
    // A standing car is neither thrown nor given a speed, yet without CrashCars its touch is still
    // reported. No course counts as CrashCars off.
    if (BodyAwake() && speed > 0) {
        if (carsCrash) {
            Throw(*hit, contacts.contactPoints[0]);
        } else {
            body->setVelocity(Forward() * speed);
        }
    }
    return carsCrash ? nullptr : hit;
}

// The car flies off the rider: along the rider's heading turned upwards, faster
// with the rider's speed and steeply lifted; from now on the physics world moves it.
void EITrafficCar::Throw(const EIBike& bike, V3d contactPoint) {
    V3d direction =
        bike.vehicleClump && bike.vehicleClump->frame() ? bike.vehicleClump->frame()->ltm().at : V3d{0, 0, 1};
    direction.y = std::fabs(direction.y);
    mv2::scene::normalizeInPlace(direction);
    // A rider at speed 20 heading level along +z gives (0, 0, 30). With a heading of 0.1 upwards
    // the rise is 3, which kThrowLift makes 90. Speeds up to 1 count as 1.
    V3d velocity = direction * (bike.speed > 1 ? kThrowScale * bike.speed : kThrowScale);
    velocity.y *= kThrowLift;
    body->setVelocity(velocity);
    body->addImpulse(velocity, contactPoint);
    // Out of the ring, it no longer makes the cars behind keep a gap to it.
    if (path) path->RemoveVehicle(this);
    knockedOut = true;
    if (mv2::riders::CarBodyData* data = mv2::riders::CarBodyDataOf(*body)) data->followsBody = true;
}

void EITrafficCar::Render(mv2::scene::World* /*world*/, bool drawHull, mv2::gpu::Camera* /*camera*/) {
    mv2::gpu::Device* device = engine ? engine->d3dDevice : nullptr;
    if (!device || !model) return;
    mv2::gpu::Renderer& renderer = device->renderer();
    renderer.states.alphaTestReference = kAlphaReference;
    renderer.states.cull = mv2::gpu::CullMode::None;
    renderer.renderClump(*model);
    // The renderer's states outlast this call, so they are set to fixed values for whatever is
    // drawn next.
    renderer.states.cull = mv2::gpu::CullMode::Back;
    renderer.states.alphaTestReference = 0;
    if (drawHull && BodyAwake() && !hullVertices.empty() && ModelFrame())
        device->immediate().render3D(mv2::gpu::PrimitiveType::LineList, hullVertices, &ModelFrame()->ltm());
}
