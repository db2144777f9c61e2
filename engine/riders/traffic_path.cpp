#include "engine/riders/traffic_path.h"

#include "engine/core/working_folder.h"
#include "engine/riders/traffic_vehicle.h"
#include "engine/world/engine_implementation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using mv2::scene::V3d;

namespace {

constexpr const char* kPointLabel = "*TM_POS";
// Lines are read in pieces of this many characters, less the terminator.
constexpr int kLineBuffer = 300;

// A distance beyond `length` brought back by whole lengths into (0, length], as
// taking off one length at a time would; by division, so a huge distance costs no loop.
float reduceBelowLength(float distance, float length) {
    if (!(distance > length)) return distance;
    const float reduced = std::fmod(distance, length);
    return reduced == 0 ? length : reduced;
}

}  // namespace

EIPath::EIPath(EngineImplementation* device, EITerrain* course, bool closedLoop)
    : engine(device), courseWorld(course), closed(closedLoop) {}

EIPath::~EIPath() {
    // Vehicles still in the ring forget it, so none is left pointing at a freed entry.
    for (const auto& node : nodes_)
        if (node->vehicle && node->vehicle->ringNode == node.get()) node->vehicle->ringNode = nullptr;
}

std::unique_ptr<EIPath> EIPath::Create(EngineImplementation* engine, const char* aseFile, const char* collisionBsp,
                                       const char* sectorFlagList, EITerrain* courseWorld, int sectorIndex,
                                       bool closed) {
    std::unique_ptr<EIPath> path(new EIPath(engine, courseWorld, closed));
    if (collisionBsp && *collisionBsp && engine)
        path->collisionWorld = engine->LoadWorld(mv2::core::workingFile(collisionBsp).string(), "", nullptr);
    int flagged = 0;
    if (sectorFlagList && *sectorFlagList) {
        flagged = path->ReadSectorFlags(sectorFlagList);
    } else if (sectorIndex >= 0 && sectorIndex < kMaxSectors) {
        path->sectorFlags[static_cast<std::size_t>(sectorIndex)] = 1;
    }
    const std::string file = aseFile ? mv2::core::workingFile(aseFile).string() : std::string();
    path->valid = !file.empty() && path->BuildSplines(file, flagged);
    if (!path->valid) return nullptr;
    return path;
}

int EIPath::ReadSectorFlags(const char* list) {
    int flagged = 0;
    const char* p = list;
    for (int i = 0; i < kMaxSectors && *p; ++i) {
        const long value = std::strtol(p, nullptr, 10);
        if (value != 0) {
            sectorFlags[static_cast<std::size_t>(i)] = 1;
            ++flagged;
        }
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return flagged;
}

bool EIPath::BuildSplines(const std::string& file, int flagged) {
    // One spline per flagged sector; the same file serves each of them.
    const int wanted = std::clamp(flagged, 1, kMaxSectors);
    for (int i = 0; i < wanted; ++i) {
        auto built = LoadSplineFromASE(file, closed);
        if (!built) return false;
        splines.push_back(std::move(built));
    }
    spline = splines.front().get();
    return true;
}

std::unique_ptr<mv2::scene::Spline> EIPath::LoadSplineFromASE(const std::string& file, bool closed) {
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (!in) return nullptr;
    std::vector<V3d> points;
    char line[kLineBuffer];
    while (std::fgets(line, sizeof line, in)) {
        if (!std::strstr(line, kPointLabel)) continue;
        char label[kLineBuffer];
        float a = 0, b = 0, c = 0;
        // The label can be no longer than the line it was read from.
        if (std::sscanf(line, "%299s %f\t%f\t%f", label, &a, &b, &c) != 4) continue;
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) continue;
        points.push_back({a, c, -b});
    }
    std::fclose(in);
    if (points.empty()) return nullptr;
    // The path is flat, at the height of its first point; the last point, which
    // closes the shape in the file, is left out.
    for (V3d& p : points) p.y = points.front().y;
    points.pop_back();
    return mv2::scene::Spline::create(closed ? mv2::scene::SplineType::Closed : mv2::scene::SplineType::Open, points);
}

V3d EIPath::GetPositionAt(float distance, const mv2::scene::Frame* frame) const {
    if (!spline || !(length > 0) || !std::isfinite(distance)) return {};
    float d = reduceBelowLength(distance, length);
    if (d < 0) d += length;
    const auto here = spline->findMatrix(mv2::scene::SplinePath::Smooth, d / length, {0, 1, 0});
    if (!here) return {};
    return {here->pos.x, frame ? frame->ltm().pos.y : 0.0f, here->pos.z};
}

TrafficRingNode* EIPath::InsertVehicle(EIVehicle* vehicle, float distance) {
    auto owned = std::make_unique<TrafficRingNode>();
    TrafficRingNode* node = owned.get();
    node->vehicle = vehicle;
    node->travelledDistance = distance;
    node->wrappedDistance = length > 0 ? reduceBelowLength(distance, length) : distance;
    nodes_.push_back(std::move(owned));
    if (!ringHead) {
        node->previous = node->next = node;
        ringHead = node;
        return node;
    }
    // The first vehicle from the head whose distance is not smaller, else the last.
    TrafficRingNode* at = ringHead;
    while (at->vehicle && distance > at->vehicle->pathDistance && at->next != ringHead) at = at->next;
    const bool behindAll = at->vehicle && distance > at->vehicle->pathDistance;
    TrafficRingNode* before = behindAll ? at : at->previous;
    TrafficRingNode* after = behindAll ? at->next : at;
    node->previous = before;
    node->next = after;
    before->next = node;
    after->previous = node;
    if (!behindAll && at == ringHead) ringHead = node;
    return node;
}

TrafficRingNode* EIPath::NodeOf(const EIVehicle* vehicle) const {
    for (const auto& node : nodes_)
        if (node->vehicle == vehicle) return node.get();
    return nullptr;
}

void EIPath::RemoveVehicle(EIVehicle* vehicle) {
    TrafficRingNode* node = NodeOf(vehicle);
    if (!node) return;
    if (node->next == node) {
        ringHead = nullptr;
    } else {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        if (ringHead == node) ringHead = node->next;
    }
    if (vehicle && vehicle->ringNode == node) vehicle->ringNode = nullptr;
    std::erase_if(nodes_, [node](const std::unique_ptr<TrafficRingNode>& n) { return n.get() == node; });
}
