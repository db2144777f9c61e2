// Course loading's traffic: the traffic paths of the course description, the cars or
// walkers on them (and the cars of the alternative paths), spread along their paths.

#include "engine/riders/pedestrian.h"
#include "engine/riders/rider_random.h"
#include "engine/riders/traffic_car.h"
#include "engine/riders/traffic_path.h"
#include "engine/riders/traffic_placement.h"
#include "engine/world/course_loader.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/mem_pack.h"
#include "platform/physics/shape.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace mv2::world {
namespace {

// Turns the traffic entries of the course description into paths and the walkers or cars that move
// on them. The paths come first, in terrain_.trafficPaths, where a refused path stays as a null
// entry so that indices still match the description. Vehicles are then created with bare pointers
// to those paths, so the paths must outlive them. placeTraffic() gives the main traffic its
// starting places, speeds and obstacles, while cars of the alternative paths are placed as they
// are made. The description's lists are cleared once used, so each step works from them only once.
constexpr int kPedestrianStyle = 4;   // the course's traffic are walkers
constexpr int kMostVehicles = 500;    // per kind: more would only fill the memory
constexpr float kWalkerSlot = 20;     // ft between the places a walker may start at
constexpr float kWalkerRoom = 50;     // ft of path each walker kept needs
constexpr float kWalkerSpeed = 3.0f;  // mph, and up to 0.4 more
constexpr float kWalkerSpeedStep = 0.1f;
constexpr float kCarSlot = 30;  // ft between the places a car may start at
constexpr float kCarSpeed = 35;
constexpr int kCarSlotGap = 2;  // slots between two cars of a path
constexpr int kVisibilityPeriod = 5;
constexpr float kLookAhead = 150, kCurveLimit = 1600, kCurveSpeed = 15, kSideStepSpeed = 1.8f;
constexpr float kFrustumTestDistance = 900;

template <typename T>
T at(const std::vector<T>& values, std::size_t i, T otherwise = T{}) {
    // A list shorter than the path count is allowed: the missing entries take the fallback value
    // instead of reading past the end.
    return i < values.size() ? values[i] : otherwise;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string folderOf(const std::string& mask) {
    const auto cut = mask.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
}

// The files a mask ("Props1/Cars/*.dff") matches, in name order.
std::vector<std::string> filesMatching(const std::string& mask) {
    // Without this an empty mask would become a search with an empty folder and an empty pattern.
    if (mask.empty()) return {};
    const std::string folder = folderOf(mask);
    return FindCourseFiles(folder, std::string_view(mask).substr(folder.size()));
}

// The files of a search taken in turn, the search starting again after the last.
class FileTurns {
public:
    explicit FileTurns(std::vector<std::string> files) : files_(std::move(files)) {}
    // Returns a reference, so the empty case needs a member string to refer to. The reference must
    // not be kept across restart(), which replaces the list.
    const std::string& current() const { return files_.empty() ? empty_ : files_[next_ % files_.size()]; }
    // Two files a and b come out as a, b, a, b; with no files each call gives an empty string,
    // which callers take as no model.
    std::string take() {
        std::string file = current();
        if (!files_.empty()) next_ = (next_ + 1) % files_.size();
        return file;
    }
    void restart(std::vector<std::string> files) {
        // An empty search result is ignored, so the turns go on through the old list.
        if (files.empty()) return;
        files_ = std::move(files);
        next_ = 0;
    }

private:
    std::vector<std::string> files_;
    std::size_t next_ = 0;
    std::string empty_;
};

void setLookAhead(EIVehicle& vehicle, mv2::riders::RiderRandom& random) {
    vehicle.visibilityTestPeriod = kVisibilityPeriod;
    // The counter starts at a random value from 0 to 4, so vehicles made together need not share
    // the same phase of the test period.
    vehicle.visibilityTestCounter = random.Below(kVisibilityPeriod);
    vehicle.lookAhead = kLookAhead;
    vehicle.curveLimit = kCurveLimit;
    vehicle.curveSpeed = kCurveSpeed;
    vehicle.sideStepSpeed = kSideStepSpeed;
    vehicle.frustumTestDistance = kFrustumTestDistance;
}

// A vehicle left out of the traffic: out of the world and never drawn.
void leaveOut(EIVehicle& vehicle) {
    vehicle.active = false;
    vehicle.visible = false;
}

// Each vehicle watches the later vehicles of its model on its path, and the camera.
template <class Vehicle>
void watchObstacles(const std::vector<std::shared_ptr<Vehicle>>& vehicles, const scene::Frame* camera) {
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        Vehicle* vehicle = vehicles[i].get();
        if (!vehicle) continue;
        // Starting at i + 1 makes the watching one-way: of three like vehicles the first watches
        // two, the second one and the third none. Two vehicles therefore never watch each other.
        for (std::size_t j = i + 1; j < vehicles.size(); ++j) {
            const Vehicle* later = vehicles[j].get();
            if (later && later->path == vehicle->path && later->modelName == vehicle->modelName)
                vehicle->AddObstacle(later, EIVehicle::kObstacleSameModel);
        }
        if (camera) vehicle->AddObstacle(camera, EIVehicle::kObstacleCamera);
    }
}

}  // namespace

bool DrivesWithCarLoop(const std::string& modelFile) {
    const std::string model = lower(FileNameOfPath(modelFile));
    // rfind from position 0 tests only the start of the name, so "AiCarCar03.dff" matches and
    // "MyAiCarCar.dff" does not.
    return model.rfind("aicarcar", 0) == 0 || model.rfind("ruralcarcar", 0) == 0;
}

bool EngineSoundSuits(const std::string& modelFile, const std::string& soundFile) {
    // The two tests must agree: a car-loop model needs a "carloop" sound, and any other model
    // needs a sound that is not one. "RuralCarCar1.dff" with "truckloop2.wav" is refused.
    return DrivesWithCarLoop(modelFile) == (lower(FileNameOfPath(soundFile)).rfind("carloop", 0) == 0);
}

// Shares the cars out by path length, filling the paths in order. Lengths of 1000, 0 and 3000 with
// 10 cars give quotas of 2, 0 and 7; path 0 takes two cars and path 2 the other eight, including
// the one lost to rounding. The result is empty when no path has a length or no car is wanted.
std::vector<int> TrafficCarPaths(const std::vector<float>& pathLengths, int carCount) {
    std::vector<int> paths;
    int last = -1;
    float total = 0;
    for (std::size_t i = 0; i < pathLengths.size(); ++i)
        if (pathLengths[i] > 0) {
            total += pathLengths[i];
            last = static_cast<int>(i);
        }
    if (last < 0 || carCount <= 0) return paths;
    std::vector<int> quota(pathLengths.size(), 0);
    for (std::size_t i = 0; i < pathLengths.size(); ++i)
        if (pathLengths[i] > 0) quota[i] = static_cast<int>(pathLengths[i] / total * static_cast<float>(carCount));
    int path = 0, onPath = 0;
    for (int car = 0; car < carCount; ++car) {
        // A loop, not a single step, since several paths in a row may have a quota of 0. Stopping
        // at last, the final path with a length, means that no index returned points to a path
        // without one.
        while (path < last && onPath >= quota[static_cast<std::size_t>(path)]) {
            ++path;
            onPath = 0;
        }
        paths.push_back(path);
        ++onPath;
    }
    return paths;
}

void CourseLoader::loadTrafficPaths() {
    // A negative count is taken as none, so it cannot reduce the other count.
    const int count = std::max(course_.NumVSplines, 0) + std::max(course_.AltNumVSplines, 0);
    game_.TrafficSplineCount = 0;
    if (count != 0) {
        log("11. nNumNPCVehicleSplines = " + std::to_string(count));
        terrain_.trafficPaths.assign(static_cast<std::size_t>(count), nullptr);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const std::string file = at(course_.VSpline, i);
        const std::string collision = at(course_.VSplineCollBSP, i);
        const std::string sectors = at(course_.AltVSplineSectorIndex, i);
        // Sectors are counted from 1 in the description and from 0 in the call below; a missing
        // entry gives 0 and so passes -1.
        const int sector = at(course_.VSplineSector, i);
        std::shared_ptr<EIPath> path =
            EIPath::Create(terrain_.engine, file.c_str(), collision.empty() ? nullptr : collision.c_str(),
                           sectors.empty() ? nullptr : sectors.c_str(), &terrain_, sector - 1, true);
        if (!path) {
            log("11. Traffic path " + std::to_string(i) + " (" + file + ") is refused: no spline.");
            continue;
        }
        float length = at(course_.VSplineLength, i);
        // Lengths are later divided and turned into whole numbers, so NaN, infinity, zero and
        // negative values must not pass. The path's own spline is measured instead, and without a
        // spline the length is 0, which keeps cars off the path.
        if (!std::isfinite(length) || !(length > 0)) {
            length = path->spline ? path->spline->length() : 0;
            char line[128];
            std::snprintf(line, sizeof line, "11. Traffic path %zu: its length is not usable, %.0f ft measured.", i,
                          static_cast<double>(length));
            log(line);
        }
        path->length = length;
        // Entries missing from the description mean one lane, full density and a path of the main
        // course.
        path->lanes = at(course_.VSplineLanes, i, 1);
        path->sector = sector;
        path->density = at(course_.VSplineDensityPercent, i, 100);
        path->mainPath = at(course_.VSplineOnMainPath, i, 1);
        terrain_.trafficPaths[i] = std::move(path);
    }
    // The count includes refused paths, so code that goes through the list by it must expect null
    // entries.
    game_.TrafficSplineCount = count;
    course_.VSpline.clear();
    course_.VSplineCollBSP.clear();
    course_.VSplineLength.clear();
    course_.VSplineSector.clear();
    course_.VSplineLanes.clear();
    course_.VSplineDensityPercent.clear();
    course_.AltVSplineSectorIndex.clear();
    course_.VSplineHasSectorIndex.clear();
    course_.VSplineOnMainPath.clear();
}

void CourseLoader::loadTrafficVehicles() {
    int count = course_.NumNPCVehicles;
    const bool anyPath = std::any_of(terrain_.trafficPaths.begin(), terrain_.trafficPaths.end(),
                                     [](const auto& path) { return path != nullptr; });
    if (count != 0) log("13. nNumNPCVehicles = " + std::to_string(count));
    // A count out of range is refused whole, not cut to the limit: 500 is accepted, 501 gives no
    // main traffic.
    if (count < 0 || count > kMostVehicles) {
        log("13. Traffic vehicles: " + std::to_string(count) + " is refused (0 to " + std::to_string(kMostVehicles) +
            ").");
        count = 0;
    }
    game_.TrafficVehicleCount = 0;
    game_.AltPathVehicleCount = 0;
    // At least one path must exist here, because loadPedestrians() picks one at random and would
    // index an empty list otherwise.
    if (count > 0 && anyPath) {
        mv2::riders::RiderRandom::Get().SeedFromClock();
        const std::vector<std::string> models = filesMatching(course_.VehicleObjectMask);
        const std::vector<std::string> sounds = filesMatching(course_.VehicleSoundMask);
        if (models.empty()) log("13. No traffic model matches " + course_.VehicleObjectMask + ".");
        // Set before the loaders run, since both size their lists from it. It counts entries,
        // including those that stay null.
        game_.TrafficVehicleCount = count;
        if (course_.VehicleStyle == kPedestrianStyle)
            loadPedestrians(models, sounds);
        else
            loadCars(models, sounds);
        placeTraffic();
    }
    // Does not depend on the main count, so alternative-path cars are loaded even when the main
    // traffic is zero or refused.
    if (course_.AltNumVehicles > 0 && anyPath) loadAltPathCars();
    course_.VehicleObjectMask.clear();
    course_.VehicleTextures.clear();
    course_.VehicleSoundMask.clear();
    course_.AltVehicleObjectMask.clear();
    course_.AltVehicleTextures.clear();
    course_.AltVehicleSoundMask.clear();
}

void CourseLoader::loadPedestrians(const std::vector<std::string>& models, const std::vector<std::string>& sounds) {
    // Refused paths are left out of this list, so the random choice below cannot land on a null
    // one.
    std::vector<EIPath*> made;
    for (const auto& path : terrain_.trafficPaths)
        if (path) made.push_back(path.get());
    FileTurns model(models), sound(sounds);
    mv2::riders::RiderRandom& random = mv2::riders::RiderRandom::Get();
    auto& walkers = terrain_.pedestrians;
    walkers.assign(static_cast<std::size_t>(game_.TrafficVehicleCount), nullptr);
    for (auto& walker : walkers) {
        const std::string file = model.take();
        sound.take();  // walkers make no sound of their own; the search keeps in step with the models
        EIPath* path =
            made.size() == 1 ? made[0] : made[static_cast<std::size_t>(random.Below(static_cast<int>(made.size())))];
        if (!file.empty())
            walker = EIPedestrian::Create(terrain_.engine, file, sectorWorld(0), course_.VehicleTextures, path, true);
    }
}

void CourseLoader::loadCars(const std::vector<std::string>& models, const std::vector<std::string>& sounds) {
    log("14. nNumDifferentNPCCars = " + std::to_string(std::max<std::size_t>(models.size(), 1)));
    std::vector<float> lengths;
    // A refused path counts as 0 ft, so TrafficCarPaths() gives it no car and the path pointer
    // used below is not null.
    for (const auto& path : terrain_.trafficPaths) lengths.push_back(path ? path->length : 0);
    const std::vector<int> onPath = TrafficCarPaths(lengths, game_.TrafficVehicleCount);
    const std::string soundFolder = folderOf(course_.VehicleSoundMask);
    FileTurns model(models), sound(sounds);
    // The cars of one model share its hull, built by the first of them.
    std::map<std::string, std::shared_ptr<const mv2::physics::Shape>> hulls;
    auto& cars = terrain_.trafficCars;
    cars.assign(static_cast<std::size_t>(game_.TrafficVehicleCount), nullptr);
    // onPath is empty when no path has a usable length; the second test then ends the loop with
    // every entry still null.
    for (std::size_t k = 0; k < cars.size() && k < onPath.size(); ++k) {
        const std::string file = model.take();
        // A file with this text anywhere in its path is not made into a car. Entry k stays null
        // and its share of the path goes unused, but no sound is taken for it.
        if (file.empty() || lower(file).find("ollision") != std::string::npos) continue;
        // On a mismatch the sound search changes to the family that suits the model and stays
        // there until the next mismatch. If that family has no files, restart() keeps the old
        // list.
        if (!EngineSoundSuits(file, sound.current()))
            sound.restart(FindCourseFiles(soundFolder, DrivesWithCarLoop(file) ? "carloop*.wav" : "truckloop*.wav"));
        const std::string engineSound = sound.take();
        const int pathIndex = onPath[k];
        log("15. Loading: " + file + "  and  " + engineSound + "  in Sector: " + std::to_string(pathIndex));
        // hulls[file] adds an empty entry the first time a model appears, and the same entry is
        // passed for later cars of that model. Pointers into a std::map stay valid as more models
        // are added.
        cars[k] = EITrafficCar::Create(terrain_.engine, file, sectorWorld(0), course_.VehicleTextures,
                                       terrain_.trafficPaths[static_cast<std::size_t>(pathIndex)].get(), true,
                                       terrain_.physicsWorld.get(), &hulls[file]);
    }
}

void CourseLoader::loadAltPathCars() {
    int count = course_.AltNumVehicles;
    if (count > kMostVehicles) {
        log("13. Alternative-path vehicles: " + std::to_string(count) + " is refused (0 to " +
            std::to_string(kMostVehicles) + ").");
        return;
    }
    // All these cars share one path: among those off the main course, the one with the lowest
    // sector, and the earlier of two with the same sector.
    EIPath* path = nullptr;
    for (const auto& candidate : terrain_.trafficPaths)
        if (candidate && candidate->mainPath == 0 && (!path || candidate->sector < path->sector))
            path = candidate.get();
    if (!path) {
        log("13. Alternative-path vehicles without an alternative traffic path.");
        return;
    }
    scene::World* world = sectorWorld(path->sector - 1);
    FileTurns model(filesMatching(course_.AltVehicleObjectMask));
    std::map<std::string, std::shared_ptr<const mv2::physics::Shape>> hulls;
    mv2::riders::RiderRandom& random = mv2::riders::RiderRandom::Get();
    auto& cars = terrain_.altPathCars;
    cars.assign(static_cast<std::size_t>(count), nullptr);
    for (std::size_t k = 0; k < cars.size(); ++k) {
        const std::string file = model.take();
        if (file.empty() || lower(file).find("ollision") != std::string::npos) continue;
        auto car = EITrafficCar::Create(terrain_.engine, file, world, course_.AltVehicleTextures, path, true,
                                        terrain_.physicsWorld.get(), &hulls[file]);
        if (!car) continue;
        setLookAhead(*car, random);
        car->visibilityRange = course_.BackPlane * course_.BackPlane;
        car->targetSpeed = car->speed = course_.AltVehicleMaxSpeed;
        // Spread evenly along the path.
        car->PlaceAtDistance(static_cast<float>(k) * (path->length / static_cast<float>(count)));
        cars[k] = std::move(car);
    }
    game_.AltPathVehicleCount = count;
}

void CourseLoader::placeTraffic() {
    mv2::riders::RiderRandom& random = mv2::riders::RiderRandom::Get();
    // The range is stored squared: a back plane of 1000 gives 1000000.
    const float visibility = course_.BackPlane * course_.BackPlane;
    // The slots taken on each path, so that no two vehicles start too close.
    std::map<const EIPath*, std::vector<int>> taken;
    // Gives a starting distance, or nothing when the path has no length or no slot can be chosen.
    // At 30 ft a 1000 ft path has 33 slots, and slot 4 means 120 ft. Slot numbers compare only at
    // one spacing, which holds because loadTrafficVehicles() makes either walkers or cars, not
    // both.
    auto slotOn = [&](EIVehicle& vehicle, float spacing, int gap) -> std::optional<float> {
        const EIPath* path = vehicle.path;
        if (!path || !(path->length > 0)) return std::nullopt;
        std::vector<int>& slots = taken[path];
        const auto slot = mv2::riders::ChooseTrafficSlot(random, static_cast<int>(path->length / spacing), slots, gap);
        if (!slot) return std::nullopt;
        // Recorded at once, so that the next vehicle on this path is chosen with this slot in
        // view.
        slots.push_back(*slot);
        return spacing * static_cast<float>(*slot);
    };
    // The walkers kept go by the first path of the main course (of any, without one).
    const EIPath* main = nullptr;
    for (const auto& path : terrain_.trafficPaths)
        if (path && (!main || (main->mainPath == 0 && path->mainPath != 0))) main = path.get();

    int kept = 0;
    if (main) {
        const int count = static_cast<int>(terrain_.pedestrians.size());
        kept = mv2::riders::TrafficBudget(count, main->length, kWalkerRoom, main->density);
    }
    for (std::size_t i = 0; i < terrain_.pedestrians.size(); ++i) {
        EIPedestrian* walker = terrain_.pedestrians[i].get();
        if (!walker) continue;
        walker->visibilityRange = visibility;
        walker->active = true;
        walker->targetSpeed = kWalkerSpeed + kWalkerSpeedStep * static_cast<float>(random.Below(5));
        // The slot is drawn before the walker is tested against the budget, so walkers left out
        // still hold slots on their path.
        const auto distance = slotOn(*walker, kWalkerSlot, 1);
        setLookAhead(*walker, random);
        walker->speed = walker->targetSpeed;
        if (distance) walker->PlaceAtDistance(*distance);
        // The budget goes by index: with 10 entries and 6 kept, walkers 6 to 9 are left out even
        // if they got a slot. Null entries count towards the index too.
        if (!distance || static_cast<int>(i) >= kept) leaveOut(*walker);
    }
    for (const auto& car : terrain_.trafficCars) {
        if (!car) continue;
        car->visibilityRange = visibility;
        car->active = true;
        car->targetSpeed = kCarSpeed;
        // A car for which no slot is found stays in the list, but is left out of the traffic
        // below.
        const auto distance = slotOn(*car, kCarSlot, kCarSlotGap);
        setLookAhead(*car, random);
        car->speed = car->targetSpeed;
        if (distance)
            car->PlaceAtDistance(*distance);
        else
            leaveOut(*car);
    }
    const gpu::Camera* camera =
        terrain_.engine && terrain_.engine->camera ? terrain_.engine->camera->GetRwCamera() : nullptr;
    // May be null, in which case the vehicles watch only one another.
    const scene::Frame* cameraFrame = camera ? camera->frame() : nullptr;
    watchObstacles(terrain_.pedestrians, cameraFrame);
    watchObstacles(terrain_.trafficCars, cameraFrame);
}

}  // namespace mv2::world
