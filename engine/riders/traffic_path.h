#pragma once

#include "platform/scene/frame.h"
#include "platform/scene/spline.h"
#include "platform/scene/world.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EITerrain;
class EIVehicle;
class EngineImplementation;

// One car's entry in the ring of its path: the circular, doubly linked list of the
// cars on the path, ordered by distance from its head. The path owns the entries.
struct TrafficRingNode {
    EIVehicle* vehicle = nullptr;
    float wrappedDistance = 0;    // ft, kept in [0, length)
    float travelledDistance = 0;  // ft, never wrapped
    TrafficRingNode* previous = nullptr;
    TrafficRingNode* next = nullptr;
};

// A traffic spline of the course with the cars on it: cars and walkers move along
// it beside or across the riders' road. The course world makes one per traffic
// spline of the course description when the course loads and keeps it until the
// course is released; the vehicles on it never own it. Distances in feet.
class EIPath {
public:
    static constexpr int kMaxSectors = 100;

    // A path from the "*TM_POS" points of an ASE file (a name relative to the working
    // folder, found without regard to case), with its own collision world when a
    // BSP is named. `sectorFlags` is a comma-separated list of integers, one per
    // course sector from 0 on ("0,1,1"): a spline is built for every sector whose
    // entry is not 0, and the path is valid only when all of them were built.
    // Without a list (or with a list of zeros) one spline is built, for
    // `sectorIndex`. Null when the path is not valid.
    static std::unique_ptr<EIPath> Create(EngineImplementation* engine, const char* aseFile, const char* collisionBsp,
                                          const char* sectorFlags, EITerrain* courseWorld, int sectorIndex,
                                          bool closed);
    virtual ~EIPath();
    EIPath(const EIPath&) = delete;
    EIPath& operator=(const EIPath&) = delete;

    // The spline of the "*TM_POS" points of an ASE file, all at the height of the
    // first point, the last point left out (it closes the shape in the file). Null
    // without the file, with fewer than three such points, or when no spline can be
    // made of them.
    static std::unique_ptr<mv2::scene::Spline> LoadSplineFromASE(const std::string& file, bool closed);

    // The point `distance` ft along the path, at the height of `frame` (0 without
    // one): a distance beyond the length loses whole lengths, a negative one gains
    // one length. The origin without a spline, without a positive length, or where
    // the spline has no point.
    mv2::scene::V3d GetPositionAt(float distance, const mv2::scene::Frame* frame) const;

    // Enters the vehicle into the ring at `distance` (in front of the first vehicle
    // whose path distance is not smaller) and returns its entry.
    TrafficRingNode* InsertVehicle(EIVehicle* vehicle, float distance);
    // Takes the vehicle's entry out of the ring and frees it (nothing when it has none).
    void RemoveVehicle(EIVehicle* vehicle);
    // The number of entries in the ring.
    int RingSize() const { return static_cast<int>(nodes_.size()); }

    EngineImplementation* engine = nullptr;
    EITerrain* courseWorld = nullptr;  // not owned
    bool closed = true;
    std::vector<std::unique_ptr<mv2::scene::Spline>> splines;  // one per flagged sector, in sector order
    std::array<std::uint8_t, kMaxSectors> sectorFlags{};
    const mv2::scene::Spline* spline = nullptr;  // the first of `splines`; every position comes from it
    float length = 0;                            // set by the course world
    int lanes = 0;
    bool valid = false;
    std::unique_ptr<mv2::scene::World> collisionWorld;  // its vehicles drop onto it when present
    int sector = 0;                                     // the sector number + 1; 0 none
    int density = 100;                                  // percent of the vehicle budget
    int mainPath = 1;                                   // 1 the main family of paths, 0 the alternative one
    TrafficRingNode* ringHead = nullptr;

private:
    EIPath(EngineImplementation* device, EITerrain* course, bool closedLoop);
    // The sector flags of the list; the number of flagged entries.
    int ReadSectorFlags(const char* list);
    bool BuildSplines(const std::string& file, int flagged);
    TrafficRingNode* NodeOf(const EIVehicle* vehicle) const;

    std::vector<std::unique_ptr<TrafficRingNode>> nodes_;  // the entries of the ring, in no order
};
