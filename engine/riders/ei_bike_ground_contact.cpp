// What the vehicle meets after it moved: walls ahead that stop, turn or crash it,
// and the ground its wheels stand on, fall onto or are found below.
#include "engine/core/equipment_struct.h"
#include "engine/core/sound_slots.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/collision_queries.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/frame_turns.h"
#include "engine/riders/scene_collision_world.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

using mv2::riders::CollisionHits;
using mv2::scene::Frame;
using mv2::scene::V3d;

namespace {

// Fall and the pedal car's loose rear wheel multiply this by squared frame time, which gives a
// distance in feet for one frame.
constexpr float kGravity = 32.152f;        // ft/s2
constexpr float kLongestFallFrame = 0.2f;  // s: longer frames hover instead of falling
constexpr int kWallSoundSlot = 7;
// The value is a cosine, so 0.65 covers headings within about 49 degrees of straight into the
// wall.
constexpr float kHeadOn = 0.65f;  // wall normal against the heading: at or above this the rider is stopped
constexpr float kAlongWall = 91;  // degrees: a glancing rider turns to run 1 degree off the wall
constexpr float kBumpSpeed = 3;   // mph: a pedal car faster than this bumps
constexpr int kBumpClip = 3;
constexpr float kGroundProbe = 5000, kDeepProbe = 10000;  // ft
constexpr float kLiftedBelowGround = 5000;  // ft a rider found below the ground is lifted before it is put back
constexpr float kNoseFallRate = 45;         // degrees a second the front of a bike drops without ground
constexpr float kCarNoseFallRate = 60;
// An up axis 0.3 high leans about 72.5 degrees from the vertical.
constexpr float kMostTip = 0.3f;  // the up axis's height below which a pedal car's pivot is undone

float toDegrees(float radians) { return mv2::scene::radToDeg(radians); }

// The angle (degrees) that raises a point `rise` ft at `length` ft from a pivot.
float pitchFor(float rise, float length) { return toDegrees(std::atan2(rise, length)); }

}  // namespace

// The sphere centres are copies of the wheel frames' world positions, so they go stale whenever
// the vehicle is moved or turned. Running this also discards heights that FourWheelContact has
// written into the copies alone. A wheel without a frame keeps its last centre.
void EIBike::RefreshWheelContacts() {
    for (int i = 0; i < 4; ++i)
        if (wheelFrames[i]) wheelSpheres[i].center = wheelFrames[i]->ltm().pos;
}

// The walls ahead of a moving vehicle: true when one stops it this frame.
bool EIBike::CollideAhead(float advance, float v, bool follows, const std::array<V3d, 4>& before) {
    // Vehicles with three or more wheels first get a sphere test at the leading end, then the
    // leading wheels are tested one by one. Only a free-steering rider can get true back, and only
    // from the sphere or a head-on wall; a glancing wall has already been dealt with by HitsWall.
    const mv2::riders::SceneCollisionWorld collision(*world);
    const mv2::scene::Matrix m = vehicleClump->frame()->ltm();
    const bool reversing = v < 0;
    const float frontRadius = wheelSpheres[0].radius;
    bool blocked = false;

    if (wheelCount >= 3) {
        // With a wheelbase of 4 ft and a front radius of 1 ft the probe sits 1.5 ft ahead of the
        // vehicle's origin, or 1.5 ft behind it when reversing.
        const float reach = (wheelBase[0] / 2 - frontRadius / 2) * (reversing ? -1.0f : 1.0f);
        const mv2::scene::Sphere probe{m.pos + m.at * reach + m.up * (1.5f * frontRadius * frontRadius),
                                       1.5f * (reversing ? wheelSpheres[1].radius : frontRadius)};
        CollisionHits hits;
        mv2::riders::IntersectSphereWithWorld(probe, hits, &collision);
        if (hits.count > 0) {
            const V3d n = hits.nearestNormal;
            // A hit counts as ground only if its normal is fairly upright, at least as high as the
            // heading's own climb, and not within about 30 degrees of directly opposing the
            // heading. Ground here returns at once, so the wheel tests below are skipped.
            if (!(n.y < 0.65f || n.y < m.at.y || dot(n, m.at) < -0.866f)) return false;  // ground, not a wall
            blocked = true;
        }
    }
    // Even indices are the front wheels and odd ones the rear, so stepping by two from 0 or 1
    // visits just the leading wheels. A two-wheeler gets a single pass.
    for (int w = reversing ? 1 : 0; !blocked && w < wheelCount && w < 4; w += 2) {
        RefreshWheelContacts();
        const V3d contact = wheelSpheres[w].center;
        const float radius = wheelSpheres[w].radius;
        CollisionHits hits;
        bool wall = false;
        if (wheelCount == 4) {
            const V3d side = wheelFrames[w]->ltm().right * (wheelWidths[w] / 2);
            mv2::riders::IntersectCapsuleWithWorld({contact, radius}, {contact - side, contact + side}, hits,
                                                   &collision);
            float best = 99;
            // The capsule also touches the ground the tyre stands on, so only surfaces steeper
            // than 60 degrees compete. The winner's normal replaces nearestNormal because HitsWall
            // turns the rider by that field.
            for (int k = 0; k < hits.count; ++k)
                if (hits.normals[k].y < 0.5f && hits.distances[k] < best) {
                    best = hits.distances[k];
                    hits.nearestNormal = hits.normals[k];
                }
            wall = best < 98;
            if (!wall) {
                // Along the tyre's outer side from where it was, then across the
                // neighbouring wheel on the same side.
                const float out = dot(contact - m.pos, m.right) >= 0 ? 1.0f : -1.0f;
                const V3d outward = m.right * (out * wheelWidths[w] / 2);
                // Ground hits left over from the capsule would otherwise be counted as a wall
                // below, where any hit is enough.
                hits = CollisionHits{};
                // The line runs from the wheel's place before the move to its present one, so it
                // also catches a thin wall that the wheel crossed within the frame.
                mv2::riders::IntersectLineWithWorld({before[w] + outward, contact + outward}, hits, &collision);
                // Wheels 0 and 1 share one side and 2 and 3 the other, so going forward wheel 2 is
                // paired with 3, and reversing wheel 3 with 2.
                const int neighbour = reversing ? w - 1 : w + 1;
                if (hits.count == 0 && neighbour >= 0 && neighbour < 4 && wheelFrames[neighbour]) {
                    const V3d across = m.right * (wheelWidths[neighbour] / 2);
                    const V3d at = wheelSpheres[neighbour].center;
                    mv2::riders::IntersectLineWithWorld({at - across, at + across}, hits, &collision);
                }
                wall = hits.count > 0;
            }
        } else {
            V3d rear = wheelSpheres[1].center, front = wheelSpheres[0].center;
            // Unless the vehicle follows the ground, the line keeps the wheel heights from before
            // the move, and only the horizontal positions are new.
            if (!follows) rear.y = before[1].y, front.y = before[0].y;
            const V3d along = mv2::scene::normalized(front - rear);
            // The line passes the front wheel's centre by a little over its radius plus the
            // advance: a 1 ft radius and an advance of 0.5 ft give 1.6 ft.
            const V3d end = front + along * (1.1f * wheelSpheres[0].radius + advance);
            mv2::riders::IntersectLineWithWorld({rear, end}, hits, &collision);
            wall = hits.count > 0;
        }
        // HitsWall returns true on each of its paths, so the first wall found ends the loop,
        // whether or not it set blocked.
        if (wall && HitsWall(hits, w, blocked)) break;
    }
    if (!blocked || !freeSteering) return false;

    if (vehicleKind == VehicleKind::PedalCar && v > kBumpSpeed) {
        // A bump clip that is already playing is not requested again, so leaning on a wall does
        // not restart it each frame.
        if (animIndex != kBumpClip && vehicleAnimCount > kBumpClip) RequestAnimation(kBumpClip, true);
    } else if (controlMode != BikeControlMode::Pacer) {
        StartCrash();
    }
    return true;
}

// A wall in front: a head-on one stops the rider, a glancing one turns a
// free-steering rider to run along it. True when the tests end here.
bool EIBike::HitsWall(const CollisionHits& hits, int wheel, bool& blocked) {
    Frame& vehicle = *vehicleClump->frame();
    const V3d normal = mv2::riders::Flattened(hits.nearestNormal);
    const V3d back = mv2::riders::Flattened(vehicle.matrix().at) * -1.0f;
    // Rounding can push the dot just past 1, for which acos below would give NaN.
    const float facing = std::clamp(dot(normal, back), -1.0f, 1.0f);
    const _EquipmentStruct* equipment = EIBikeServices::Get().EquipmentData();
    const bool crashAngle = equipment && equipment->CrashAngle != 0;
    // With the equipment's crash angle set even a head-on wall falls through to the turn, so
    // blocked stays as it was.
    if (facing >= kHeadOn && !crashAngle) {
        blocked = true;
        return true;
    }
    if (!freeSteering) return true;
    SoundPlaySlot(kWallSoundSlot, 0);
    const float between = toDegrees(std::acos(facing));
    const bool wallOnRight = dot(vehicle.matrix().right, normal) <= 0;
    // At facing 0.5 the normal is 60 degrees from straight back and the heading 30 degrees from
    // the wall. A wall on the right gives 60 - 91 = -31, which turns the rider past parallel by 1
    // degree; on the left the sign is reversed.
    const float yaw = wallOnRight ? between - kAlongWall : kAlongWall - between;
    mv2::riders::TurnAboutWorldUp(vehicle, yaw);
    // The sidestep in feet is the sine of the turn, about 0.52 for 31 degrees, so a slight
    // correction hardly moves the rider. It is applied along the right axis as it stands after the
    // turn.
    float push = std::fabs(std::sin(mv2::scene::degToRad(yaw)));
    if (wheelCount == 4)
        push = wheel <= 1 ? -push : push;
    else if (yaw < 0)
        push = -push;
    vehicle.translate(vehicle.matrix().right * push, mv2::scene::CombineOp::Post);
    vehicle.updateObjects();
    // The turn and the sidestep have moved the wheels, so the stored centres must be read again
    // before later contact tests.
    RefreshWheelContacts();
    return true;
}

// The fall of a rider with no ground under it: a step that grows with gravity.
void EIBike::Fall(float dt, float firstStep) {
    Frame& vehicle = *vehicleClump->frame();
    // A zero fallTime marks the start of a new fall, which is why the contact methods clear it on
    // landing; otherwise the next fall would begin at the old one's speed. fallOffset is the step
    // of one frame, not the total. At 0.05 s a first step of -0.08 ft becomes -0.16 at once, then
    // -0.24 in the next frame.
    if (fallTime == 0) fallOffset = firstStep;
    fallOffset += -kGravity * dt * dt;
    fallTime += dt;
    vehicle.translate({0, fallOffset, 0}, mv2::scene::CombineOp::Post);
    vehicle.updateObjects();
}

// A bike's rear wheel held on the ground (or falling, or brought back from below
// it), then its front wheel by pitching about the rear.
void EIBike::TwoWheelContact(float dt, float v) {
    Frame& vehicle = *vehicleClump->frame();
    const mv2::riders::SceneCollisionWorld collision(*world);
    const float rear = wheelSpheres[1].radius, front = wheelSpheres[0].radius;
    const float base = wheelBase[0];
    // The first pass may move the bike down; the second reads the wheel again and either settles
    // it on the ground it reached or checks whether it has sunk through.
    for (int pass = 0; pass < 2 && wheelFrames[1]; ++pass) {
        RefreshWheelContacts();
        const V3d contact = wheelSpheres[1].center;
        const V3d down = wheelFrames[1]->ltm().up * -1.0f;
        CollisionHits hits;
        mv2::riders::IntersectLineWithWorld({contact, contact + down * (1.05f * rear)}, hits, &collision);
        if (hits.count > 0) {
            // Hit distances are fractions of the tested line. With a 1 ft radius a hit at 0.9 asks
            // for a lift of 0.1 ft, and one of 0.01 ft or less is left alone.
            const float lift = (1 - hits.nearestDistance) * rear;
            const V3d n = hits.nearestNormal;
            if (lift > 0.01f) {
                vehicle.translate({0, lift * dot(n, vehicle.matrix().up) * n.y, 0}, mv2::scene::CombineOp::Post);
                vehicle.updateObjects();
            }
            fallTime = 0;
            break;
        }
        if (pass == 0) {
            const V3d bottom = contact + down * rear;
            hits = CollisionHits{};
            mv2::riders::IntersectLineWithWorld({bottom, bottom + down * kGroundProbe}, hits, &collision);
            const float d = hits.nearestDistance;
            const V3d n = hits.nearestNormal;
            if (hits.count == 0 || d <= 1e-5f) {
                fallTime = 0;
            } else if (d < 0.0002f) {  // less than a foot down: it steps down
                // A fraction of 0.0001 is 0.5 ft, which is the whole drop on level ground; a slope
                // reduces it through the two normal factors.
                const float drop = d * -kGroundProbe * dot(n, vehicle.matrix().up) * n.y;
                if (drop < -0.01f) vehicle.translate({0, drop, 0}, mv2::scene::CombineOp::Post);
            } else if (vehicle.matrix().at.y < 0) {
                // With the nose pointing down the bike goes the full distance to the ground in
                // this frame instead of falling step by step.
                vehicle.translate(n * (d * -kGroundProbe), mv2::scene::CombineOp::Post);
            } else if (dt < kLongestFallFrame) {
                // The heading's y is not negative here, so a climbing rider starts with a smaller
                // drop: 0.2 at speed 20 gives (4 - 32.152) times the squared frame time.
                Fall(dt, v > 0 ? (vehicle.matrix().at.y * v - kGravity) * dt * dt : -kGravity * dt * dt);
            }
            vehicle.updateObjects();
        } else {
            // No ground below: is there ground above, the rider having sunk through it?
            const V3d top = vehicle.matrix().pos + V3d{0, 1, 0};
            hits = CollisionHits{};
            mv2::riders::IntersectLineWithWorld({top, top - V3d{0, kDeepProbe, 0}}, hits, &collision);
            // Ground found below means the bike is merely in the air, and nothing more is done.
            // Otherwise the second line ends where the first began, so a hit on it must be
            // overhead.
            if (hits.count == 0) {
                const V3d high = top + V3d{0, kDeepProbe, 0};
                mv2::riders::IntersectLineWithWorld({high, high - V3d{0, kDeepProbe, 0}}, hits, &collision);
                if (hits.count > 0) {
                    vehicle.translate({0, kLiftedBelowGround, 0}, mv2::scene::CombineOp::Post);
                    vehicle.updateObjects();
                    PlaceOnGround(front, false);
                }
            }
        }
    }

    for (int pass = 0; pass < 2 && wheelFrames[0]; ++pass) {
        RefreshWheelContacts();
        const V3d contact = wheelSpheres[0].center;
        const V3d up = wheelFrames[0]->ltm().up;
        CollisionHits hits;
        mv2::riders::IntersectLineWithWorld({contact + up * front, contact - up * front}, hits, &collision);
        if (hits.count > 0) {
            // The line spans the whole wheel from top to bottom, so this is how deep the wheel is
            // sunk: radius 1 ft and a hit at 0.9 give 0.2 ft. On a 4 ft base that is a pitch of
            // about -2.9 degrees, negative raising the nose.
            const float lift = 2 * front * (1 - hits.nearestDistance);
            if (lift > 0.001f) {
                PivotAboutWheel(1, -pitchFor(lift, base), dt, 0);
                break;
            }
            continue;
        }
        if (pass != 0) continue;
        hits = CollisionHits{};
        mv2::riders::IntersectLineWithWorld({contact, contact - up * (2 * front)}, hits, &collision);
        float drop = 0;
        if (hits.count > 0) {
            const float d = hits.nearestDistance;
            // This is the distance from the wheel's centre to the ground, not from its bottom, so
            // the pivot sinks the wheel by about a radius. The second pass then lifts it back out:
            // a centre 1.5 ft up on a 1 ft wheel goes down 1.5 and up 1. Both passes are needed
            // for the wheel to end on the surface.
            drop = -2 * (d >= 0 ? front * d : front * (1 - d));
            const float angle = -pitchFor(drop, base);
            if (drop < 0.001f && angle != 0) {
                PivotAboutWheel(1, angle, dt, 0);
                continue;
            }
        }
        if (dt < kLongestFallFrame) PivotAboutWheel(1, dt * kNoseFallRate, dt, 0);  // the nose falls
    }
}

// A pedal car: its rear wheels on the ground (or falling), the roll between them,
// then the pitch that brings the front wheels down or up.
void EIBike::FourWheelContact(float dt, float v) {
    // The rear wheels are settled first, and roll and pitch are then worked out from the stored
    // centres before either is applied. Wheel 1 carries the car, while corrections for wheel 3 go
    // only into its stored centre, to be turned into roll. Calling RefreshWheelContacts in between
    // would lose them.
    Frame& vehicle = *vehicleClump->frame();
    const mv2::riders::SceneCollisionWorld collision(*world);
    const float track = wheelBase[1];
    std::array<bool, 4> touching{};
    const auto capsule = [&](int w, CollisionHits& hits) {
        const V3d c = wheelSpheres[w].center;
        const V3d side = wheelFrames[w]->ltm().right * (wheelWidths[w] * 0.6f);
        mv2::riders::IntersectCapsuleWithWorld({c, wheelSpheres[w].radius}, {c - side, c + side}, hits, &collision);
    };

    // Wheel 1 must come first, since wheel 3's drop depends on whether wheel 1 is touching.
    for (int w : {1, 3}) {
        if (!wheelFrames[w]) continue;
        for (int pass = 0; pass < 2; ++pass) {
            CollisionHits hits;
            capsule(w, hits);
            const float r = wheelSpheres[w].radius;
            if (hits.count > 0) {
                touching[w] = true;
                const float d = hits.nearestDistance;
                // Both branches shrink the lift as the distance moves away from zero: with a 1 ft
                // radius, 0.2 and -0.2 each give 0.8 ft on level ground.
                const float lift = (d < 0 ? d * r + r : r * (1 - d)) * hits.nearestNormal.y;
                if (lift > 0.001f) {
                    if (w == 1) {
                        vehicle.translate({0, lift, 0}, mv2::scene::CombineOp::Post);
                        vehicle.updateObjects();
                        wheelSpheres[1].center = wheelFrames[1]->ltm().pos;
                    } else {
                        wheelSpheres[3].center.y += lift;
                    }
                }
                fallTime = 0;
                break;
            }
            const V3d pos = vehicle.matrix().pos;
            if (pass == 0 && w == 1) {
                mv2::riders::IntersectLineWithWorld({pos, pos - V3d{0, kDeepProbe, 0}}, hits, &collision);
                if (hits.count > 0 && dt < kLongestFallFrame)
                    Fall(dt, v > 0 ? (vehicle.matrix().at.y - kGravity) * dt * dt : -kGravity * dt * dt);
                else if (hits.count == 0)
                    fallTime = 0;
            } else if (pass == 0) {
                // Only the stored centre sinks, by about 0.32 ft at 0.05 s, so the car rolls
                // towards its unsupported side instead of dropping.
                if (touching[1] && dt < kLongestFallFrame)
                    wheelSpheres[3].center -= vehicle.matrix().up * ((2 * dt) * (2 * dt) * kGravity);
            } else if (w == 1) {
                const V3d c = wheelSpheres[1].center;
                mv2::riders::IntersectLineWithWorld({c, c - V3d{0, kDeepProbe, 0}}, hits, &collision);
                if (hits.count == 0) {
                    const V3d high = c + V3d{0, kDeepProbe, 0};
                    mv2::riders::IntersectLineWithWorld({high, high - V3d{0, kDeepProbe, 0}}, hits, &collision);
                    if (hits.count > 0) {
                        // The line starts 10000 ft above the wheel, so the remainder after the hit
                        // is the ground's height over it: 0.999 means a lift of 10 ft.
                        vehicle.translate({0, (1 - hits.nearestDistance) * kDeepProbe, 0}, mv2::scene::CombineOp::Post);
                        vehicle.updateObjects();
                        PlaceOnGround(0, true);
                    }
                }
            }
        }
    }

    // With one rear wheel down, ground within one track width below the other is taken as its
    // support; anything deeper leaves it loose.
    if (touching[1] != touching[3] && wheelFrames[1] && wheelFrames[3]) {
        const int loose = touching[1] ? 3 : 1;
        const V3d bottom = wheelSpheres[loose].center - V3d{0, wheelSpheres[loose].radius, 0};
        CollisionHits hits;
        mv2::riders::IntersectLineWithWorld({bottom, bottom - V3d{0, track, 0}}, hits, &collision);
        if (hits.count > 0) {
            const float lower = hits.nearestDistance * track;
            if (loose == 1) {
                vehicle.translate({0, -lower, 0}, mv2::scene::CombineOp::Post);
                vehicle.updateObjects();
            } else {
                wheelSpheres[3].center.y -= lower;
            }
            touching[loose] = true;
        }
    }
    float roll = 0;
    if ((touching[1] || touching[3]) && wheelFrames[1] && track > 0) {
        const float left = wheelFrames[1]->ltm().pos.y, right = wheelSpheres[3].center.y;
        // Wheel 1's height comes from its frame and wheel 3's from the corrected copy. If wheel 3
        // stands 0.3 ft higher on a 3 ft track, the roll is about -5.7 degrees.
        if (left != right) roll = -toDegrees(std::atan((right - left) / track));
    }

    float pitch = 0;
    const int pivot = touching[1] ? 1 : 3;
    // A car with neither rear wheel down and its nose already below level gets no pitch, so it
    // does not tip further while falling.
    if ((touching[1] || touching[3] || vehicle.matrix().at.y >= 0) && wheelFrames[0] && wheelFrames[2]) {
        const float reach = length(wheelSpheres[pivot == 1 ? 0 : 2].center - wheelSpheres[pivot].center);
        for (int pass = 0; pass < 2; ++pass) {
            CollisionHits left, right;
            capsule(0, left);
            capsule(2, right);
            const bool useRight = right.count > 0 && (left.count == 0 || right.nearestDistance <= left.nearestDistance);
            const CollisionHits* hit = useRight ? &right : left.count > 0 ? &left : nullptr;
            // Surfaces steeper than about 66 degrees do not raise the nose.
            if (hit && hit->nearestNormal.y >= 0.4f) {
                const float r = wheelSpheres[useRight ? 2 : 0].radius;
                const float d = hit->nearestDistance, ny = hit->nearestNormal.y;
                const float lift = d < 0 ? r - r * ny * d : r * (1 - d) * ny;
                if (lift > 0.001f) {
                    pitch = -pitchFor(lift, reach);
                    break;
                }
            } else if (!hit && pass == 0 && dt < kLongestFallFrame) {
                // At 0.05 s the nose drops 3 degrees. The stored front centres are lowered to
                // match, so the second pass tests where the wheels would end up, and a lift found
                // there replaces this pitch.
                pitch = dt * kCarNoseFallRate;
                const V3d down = wheelFrames[0]->ltm().up * (reach * std::fabs(std::sin(mv2::scene::degToRad(pitch))));
                wheelSpheres[0].center -= down;
                wheelSpheres[2].center -= down;
            }
        }
    }
    // A turn that would tip the car over is taken back.
    const auto pivotSafely = [&](int wheel, float angle, int axis, float least) {
        if (std::fabs(angle) <= least) return;
        PivotAboutWheel(wheel, angle, dt, axis);
        if (vehicle.matrix().up.y <= kMostTip) PivotAboutWheel(wheel, -angle, dt, axis);
    };
    // Pitch goes before roll, each with its own check, so undoing one leaves the other in place.
    // Rolls of 0.01 degrees or less are skipped.
    pivotSafely(pivot, pitch, 0, 0);
    pivotSafely(1, roll, 2, 0.01f);
}
