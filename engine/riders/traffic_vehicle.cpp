/*
 * Moves a vehicle along its path frame by frame: Move turns speed into distance, puts the model on
 * the spline and then drops it to the ground, and Update follows with a visibility test whose
 * result steers the next moves. StopIfObstacleAhead acts mostly through the accelerating and
 * braking flags, which the next Move carries out, while KeepGapToVehicleAhead changes the speed
 * directly. The gap and the ring order depend on links shared with EIPath, so ringNode, the
 * neighbours' links and ringHead must change together.
 */
#include "engine/riders/traffic_vehicle.h"

#include "engine/riders/rider_random.h"
#include "engine/world/clump_helpers.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "platform/gpu/camera.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

using mv2::scene::V3d;

namespace {

constexpr float kAttachSpacing = 20;     // a vehicle attached anew starts at a multiple of this
constexpr float kObstacleReach = 70;     // ft, ahead of the model
constexpr float kObstacleCone = 0.934f;  // cosine of the cone's half angle
constexpr float kStopAtOnce = 5;         // mph: braking for an obstacle below this stops at once
constexpr float kSlowSpeed = 10;         // mph: at or below it a car too close stops at once
constexpr int kTurnsBeforeSquaring = 128;

// Case is ignored, and a text shorter than the prefix does not match.
bool beginsWith(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The height goes before normalizing, so the dot product of two results is the cosine of their
// horizontal angle.
V3d horizontalUnit(V3d v) {
    v.y = 0;
    mv2::scene::normalizeInPlace(v);
    return v;
}

}  // namespace

EIWheelSpinner::EIWheelSpinner(mv2::scene::Frame* wheel)
    : frame(wheel), radius(mv2::world::GetFrameObjectsRadius(wheel)) {}

void EIWheelSpinner::Spin(float distance) {
    if (!(radius > 0) || !frame) return;
    // One turn, 360 degrees, rolls 2 * pi * radius feet; a radius of 1 ft gives about 57.3 degrees
    // per foot. The value is kept, so a radius changed later has no effect unless this is set back
    // to 0.
    if (degreesPerFoot == 0) degreesPerFoot = 180 / (radius * mv2::scene::kPi);
    mv2::world::RotateFrameAboutOwnAxis(frame, distance * degreesPerFoot, mv2::world::kAxisRight);
    if (++turns > kTurnsBeforeSquaring) {
        frame->matrix().orthonormalize();
        frame->updateObjects();
        turns = 0;
    }
}

EIVehicle::EIVehicle(EngineImplementation* device, const std::string& modelFile, mv2::scene::World* dropWorld,
                     const std::string& textureFolder, EIPath* onPath, bool fixedWheels)
    : world(dropWorld), path(onPath), wheelsFixed(fixedWheels), engine(device) {
    if (!engine) return;
    model = engine->LoadDFF(modelFile, textureFolder, false);
    if (!model || !model->frame()) {
        model.reset();
        return;
    }
    FindWheels();
    V3d cornerA, cornerB;
    mv2::world::GetClumpBoundingBox(model.get(), cornerA, cornerB);
    modelMin = cornerB;
    modelMax = cornerA;
    length = std::fabs(cornerA.z - cornerB.z);
    halfLength = length * 0.5f;
    firstAtomic = mv2::world::GetFirstAtomic(model.get());
    boundingRadius = mv2::world::GetAtomicBoundingRadius(firstAtomic);
    constructed = true;
}

EIVehicle::~EIVehicle() {
    // RemoveVehicle looks the entry up by this pointer and clears ringNode, so it has to run while
    // the path still exists.
    if (path && ringNode) path->RemoveVehicle(this);
    // The spinners point at frames of the model, so they go before it; the model itself is freed
    // only after this body, once it has left its world.
    for (auto& wheel : frontWheels) wheel.reset();
    for (auto& wheel : rearWheels) wheel.reset();
    if (model) mv2::world::RemoveClumpFromWorld(model.get());
}

// Tyres are found by the names of their textures: "FTire..." on the front wheels,
// "RTire..." on the rear, the left one's name beginning "FTireL" or "RTireL". Of each
// kind the first two such materials count; the second only fills a side still free.
void EIVehicle::FindWheels() {
    struct Kind {
        const char* prefix;
        const char* leftPrefix;
        std::array<std::unique_ptr<EIWheelSpinner>, 2>& slots;
    };
    Kind kinds[] = {{"FTire", "ftirel", frontWheels}, {"RTire", "rtirel", rearWheels}};
    for (Kind& kind : kinds) {
        // After a change of model the old spinners would still point at the old model's frames.
        for (auto& slot : kind.slots) slot.reset();
        int matches = 0;
        for (const auto& atomic : model->atomics()) {
            if (!atomic->geometry() || matches == 2) continue;
            for (const auto& material : atomic->geometry()->materials) {
                if (matches == 2) break;
                if (!material || !material->texture || !beginsWith(material->texture->name(), kind.prefix)) continue;
                const int side = beginsWith(material->texture->name(), kind.leftPrefix) ? kWheelLeft : kWheelRight;
                auto& slot = kind.slots[static_cast<std::size_t>(side)];
                // Two textures that both begin "FTireL" use up the count: the first keeps the left
                // side and the right stays null, which Move allows for.
                if (matches == 0 || !slot) slot = std::make_unique<EIWheelSpinner>(atomic->frame());
                ++matches;
            }
        }
    }
}

void EIVehicle::AttachToPath(EIPath* newPath, mv2::scene::World* newWorld, bool keepDistance) {
    // A car taken off its path leaves the ring, so that none keeps a gap to a car that
    // no longer moves, and joins the ring of the path it is put on next.
    if (ringNode) rejoinRing_ = true;
    // This also clears ringNode, which lets the insertion below go ahead. On the same path the
    // entry stays where it is.
    if (ringNode && path && path != newPath) path->RemoveVehicle(this);
    visible = true;
    path = newPath;
    world = newWorld;
    // Returning here leaves rejoinRing_ set, so a vehicle parked without a path still joins a ring
    // at its next attachment.
    if (!path) return;
    if (!keepDistance) {
        // A path of 1010 ft has 50 whole multiples; a draw of 7 starts the vehicle at 140 ft.
        const int multiples = path->length > 0 ? static_cast<int>(path->length / kAttachSpacing) : 0;
        pathDistance = travelledDistance =
            kAttachSpacing * static_cast<float>(mv2::riders::RiderRandom::Get().Below(multiples));
    }
    if (world) active = true;
    if (rejoinRing_ && !ringNode) ringNode = path->InsertVehicle(this, travelledDistance);
    rejoinRing_ = false;
    mv2::world::PositionFrameOnSpline(ModelFrame(), path->spline, path->length, pathDistance, 0, reversed, false);
}

void EIVehicle::Update(float dt, mv2::scene::World* dropWorld, V3d cameraPosition) {
    Move(dt, dropWorld);
    // The counter starts at 0, so the first call tests; with a period of 3 calls 1, 4 and 7 do,
    // and with 0 or 1 every call does.
    if (visibilityTestCounter == 0) UpdateVisibility(cameraPosition);
    if (++visibilityTestCounter >= visibilityTestPeriod) visibilityTestCounter = 0;
}

void EIVehicle::Move(float dt, mv2::scene::World* dropWorld) {
    placedThisMove_ = false;
    // Acceleration is looked at before braking, so braking takes effect only while this flag is
    // off.
    if (accelerating) {
        if (targetSpeed > speed) {
            speed += acceleration * dt;
            // At 29 mph with a target of 30, 4 mph/s for half a second would give 31, so the speed
            // is cut to 30. The next call finds the target reached and ends the phase.
            if (speed > targetSpeed) {
                speed = targetSpeed;
                acceleration = baseAcceleration;
            }
        } else {
            // A target below the current speed is taken on at once, without braking.
            speed = targetSpeed;
            accelerating = false;
            acceleration = baseAcceleration;
        }
    } else if (braking) {
        if (speed > 0) speed = std::max(0.0f, speed - brakingRate * dt);
        if (speed <= 0) {
            speed = 0;
            braking = false;
            // An obstacle may have set its own rate, so the default returns once the vehicle
            // stands.
            brakingRate = kDefaultBrakingRate;
        }
    }
    // At 30 mph a frame of 0.1 s covers 4.4 ft.
    const float step = speed * dt * kFeetPerSecondPerMph;
    if (visible && !wheelsFixed)
        for (auto* wheels : {&frontWheels, &rearWheels})
            for (auto& wheel : *wheels)
                if (wheel) wheel->Spin(step);

    const float pathLength = path ? path->length : 0;
    // A reversed vehicle counts its distances down, while its wheels were given the unsigned step.
    const float signedStep = reversed ? -step : step;
    pathDistance += signedStep;
    travelledDistance += signedStep;
    if (ringNode) {
        ringNode->wrappedDistance += signedStep;
        ringNode->travelledDistance += signedStep;
        if (pathLength > 0) {
            ringNode->wrappedDistance = std::fmod(ringNode->wrappedDistance, pathLength);
            // fmod keeps the sign: on a 1000 ft path -5 stays -5 and becomes 995 here.
            if (ringNode->wrappedDistance < 0) ringNode->wrappedDistance += pathLength;
        }
    }
    if (!path) return;
    // A hidden vehicle that skips placement still gathers distance, perhaps beyond the path's
    // length; it is wrapped before the next placement.
    if (!positionOnlyWhenVisible || visible) {
        if (pathLength > 0) {
            pathDistance = std::fmod(pathDistance, pathLength);
            if (pathDistance < 0) pathDistance += pathLength;
        }
        placedThisMove_ =
            mv2::world::PositionFrameOnSpline(ModelFrame(), path->spline, pathLength, pathDistance, 0, reversed, false);
    }
    // The drop follows the placement because the ground is sought for the frame's new position.
    if (!dropOnlyWhenVisible || visible) DropToGround(dropWorld);
}

bool EIVehicle::DropToGround(mv2::scene::World* dropWorld) {
    // The world given is kept even when the path's own collision world is used below.
    if (dropWorld) world = dropWorld;
    if (!path) return false;
    mv2::scene::World* ground = path->collisionWorld ? path->collisionWorld.get() : world;
    return mv2::world::PlaceFrameOnGround(ModelFrame(), ground, heightOffset, true);
}

bool EIVehicle::UpdateVisibility(V3d cameraPosition) {
    // Hidden until proven otherwise, so each early return leaves the vehicle hidden.
    visible = false;
    if (!active) return false;
    if (visibilityRange > 0) {
        const float d = mv2::world::FrameDistanceSquared(ModelFrame(), cameraPosition, 4);
        // Both sides are squared: a range of 300 ft is stored as 90000.
        if (d > visibilityRange) return false;
        const mv2::gpu::Camera* camera = engine && engine->camera ? engine->camera->GetRwCamera() : nullptr;
        // Nearer than this the view is not tested, and without a camera the range alone decides.
        if (d > frustumTestDistance && camera && ModelFrame()) {
            const mv2::scene::Sphere sphere{ModelFrame()->ltm().pos, boundingRadius};
            if (camera->frustumTestSphere(sphere) == mv2::gpu::FrustumTest::Outside) return false;
        }
    }
    visible = true;
    return true;
}

bool EIVehicle::StopIfObstacleAhead(const V3d* point) {
    const mv2::scene::Frame* frame = ModelFrame();
    if (point && frame) {
        const mv2::scene::Matrix& m = frame->ltm();
        const V3d to = *point - m.pos;
        const bool near = std::fabs(to.x) < kObstacleReach && std::fabs(to.z) < kObstacleReach &&
                          to.x * to.x + to.z * to.z < kObstacleReach * kObstacleReach;
        // The cone is about 21 degrees to each side: a point 50 ft ahead and 10 ft aside gives
        // 0.98 and brakes, one 25 ft aside gives 0.89 and does not.
        if (near && mv2::scene::dot(horizontalUnit(m.at), horizontalUnit(to)) > kObstacleCone) {
            // The rate is the speed braking began at, so the vehicle stands within a second.
            if (!braking) brakingRate = speed;
            braking = true;
            accelerating = false;
            if (speed < kStopAtOnce) speed = 0;
            return true;
        }
    }
    // Set on each call with a clear way; Move drops the flag again once the target speed is
    // reached.
    accelerating = true;
    braking = false;
    return false;
}

bool EIVehicle::KeepGapToVehicleAhead(float dt) {
    if (!ringNode || !path || !ringNode->next || !ringNode->next->vehicle) return false;
    const TrafficRingNode* next = ringNode->next;
    // Every vehicle of a path counts as one group; a vehicle alone keeps no gap to itself.
    if (next == ringNode) return false;
    const EIVehicle& ahead = *next->vehicle;
    // The head lies beyond the end of the path for the last vehicle. On 1000 ft, a head at 10
    // counts as 1010 for a vehicle at 980.
    const float aheadDistance = ahead.travelledDistance + (next == path->ringHead ? path->length : 0);
    float limit = travelledDistance + gap + halfLength + ahead.halfLength;
    if (speed > kSlowSpeed) {
        // Two feet more for each mph above 10. With half lengths of 8 and a gap of 5, the vehicle
        // at 980 has a limit of 1001 when slow and 1021 at 20 mph, so 1010 holds back only the
        // faster one.
        limit += (speed - kSlowSpeed) * 2;
        if (aheadDistance > limit) return false;
        // Takes off the share dt of the speed, so the slowing eases as the speed falls.
        speed = std::max(0.0f, speed - speed * dt);
        return true;
    }
    if (aheadDistance > limit) return false;
    speed = 0;
    return true;
}

void EIVehicle::UpdatePathOrder() {
    if (!ringNode || !path || !ringNode->next || !ringNode->next->vehicle) return;
    TrafficRingNode* self = ringNode;
    TrafficRingNode* next = self->next;
    if (next == self) return;
    const bool selfIsHead = self == path->ringHead;
    const bool nextIsHead = next == path->ringHead;
    const bool further = travelledDistance > next->vehicle->travelledDistance;
    // Normally the nearer vehicle comes first, so a pair is out of order when self is further;
    // across the end of the ring, where next is the head, it is out of order when self is not.
    if (further == nextIsHead) return;
    // The two trade places: `self` goes behind `next`, and the head stays at its
    // place in the ring. In a ring of two the order around it stays; only the head moves.
    if (next->next != self) {
        // Both outer neighbours are read before any link changes. In a ring of three they are the
        // same entry, and the links still close.
        TrafficRingNode* before = self->previous;
        TrafficRingNode* after = next->next;
        before->next = next;
        next->previous = before;
        next->next = self;
        self->previous = next;
        self->next = after;
        after->previous = self;
    }
    // With A as head at 30, then B at 20 and C at 40, a call on A gives B, A, C with B as head.
    if (nextIsHead) {
        path->ringHead = self;
    } else if (selfIsHead) {
        path->ringHead = next;
    }
}

float EIVehicle::GetPathDeviationAhead(float ahead) const {
    const mv2::scene::Frame* frame = ModelFrame();
    if (!path || !frame) return 0;
    // Passing the frame gives the path point the model's own height, and a point past the end
    // continues from the start. The result is squared, so 40 ft off the line gives 1600.
    return mv2::world::FrameAxisDistanceSquared(frame, path->GetPositionAt(pathDistance + ahead, frame));
}

void EIVehicle::ShiftSideways(float distance) {
    // Only the frame moves; no field records the shift, and pathDistance stays as it was.
    mv2::world::TranslateFrameAlongAxis(ModelFrame(), distance, mv2::world::kAxisRight);
}
