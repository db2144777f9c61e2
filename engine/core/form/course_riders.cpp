// The riders of a loaded course: how many there are, each slot's control mode, the
// user's rider and the others with their names, and a departed network player's rider
// turned into a computer rider.

#include "engine/core/form/course_riders.h"

#include "engine/core/form/course_world_access.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/peloton.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/shader_pipeline_projected_shadow.h"

#include <algorithm>
#include <cstdio>

namespace mv2::core {
namespace {

constexpr int kPelotonDemoRiders = 16;
constexpr int kExhibitLeastRiders = 3;
constexpr int kShadowCameraSize = 256;  // 2^8
constexpr float kCameraHeightOnRider = 5.0f;

// The riders of a peloton demonstration, in slot order.
constexpr const char* kDemoNames[kPelotonDemoRiders] = {"Anna",  "Ben",  "Clara", "David", "Elena", "Felix",
                                                        "Greta", "Hugo", "Ines",  "Jonas", "Karin", "Lukas",
                                                        "Mara",  "Nils", "Olga",  "Paul"};

void takeIntoUse(_CharacterDataStruct& record) {
    record.Pacer = true;
    record.Loaded = 1;
    record.Speed = 0;
    record.Power = 0;
    record.Name.clear();
}

// The count can only grow, and not past kCharacterCount. With n = 2 and least = 5, slots 2 to 4
// are taken into use unless they already are, and n becomes 5; with n = 5 and least = 3 nothing
// changes.
void raiseCount(CharacterBlock& records, int& n, int least) {
    least = std::min(least, kCharacterCount);
    for (int i = n; i < least; ++i)
        if (!records[static_cast<std::size_t>(i)].Pacer) takeIntoUse(records[static_cast<std::size_t>(i)]);
    n = std::max(n, least);
}

bool networkPlayerIn(int slot) {
    const mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    return manager && slot >= 0 && slot < mv2::mp::kMaxSlots && manager->Records()[slot].address != 0;
}

mv2::scene::Frame* vehicleFrame(EIBike& bike) { return bike.vehicleClump ? bike.vehicleClump->frame() : nullptr; }

// A rowing edition rows its own boat: the record's boat type and the gender pair.
void forceRowingBoat(_CharacterDataStruct& record, int oem) {
    // The low bit of Gender survives while the pair it belongs to changes. Gender 5 with oem 0
    // gives female = 1, so Gender 3 and BikeType 1; an oem other than 0, 1 or 2 leaves the record
    // alone.
    const int female = record.Gender & 1;
    switch (oem) {
        case 0: record.BikeType = 1, record.Gender = 2 + female; break;
        case 1: record.BikeType = 0, record.Gender = female; break;
        case 2: record.BikeType = 2, record.Gender = 4 + female; break;
        default: break;
    }
}

// Makes a rider object and registers it in Bikes, in the formation if there is one, and with the
// physics. The formation therefore has to exist before the first rider is built; CreateRiders
// keeps that order.
EIBike* buildBike(MV2Game& engine, int slot, BikeControlMode mode, _CharacterDataStruct& record,
                  const std::string& textures) {
    _GameStruct& game = *engine.GameData;
    _CourseDataStruct& course = *engine.CourseData;
    const bool lit = !course.NoLightmaps || course.ShaderShadows;
    float start = 0;
    auto* bike =
        new EIBike(course.CharStyle / 100, mode, slot, MV2Game::GetEI(), &game, &course, &record, course.PassSide, lit,
                   CourseCollisionWorld(engine), CourseSplineForBike(engine, slot), textures.c_str(), &start);
    engine.Bikes[slot] = bike;
    if (engine.Peloton) engine.Peloton->AddRider(slot, bike);
    CreateRiderPhysics(engine, *bike);
    return bike;
}

void createOwnRider(MV2Game& engine, bool demo) {
    _GameStruct& game = *engine.GameData;
    _GlobalDataStruct& global = *engine.GlobalData;
    // The user's settings come from record 0 even when OwnSlot is another slot; the slot decides
    // where the rider is registered and which spline it is given.
    _CharacterDataStruct& record = (*engine.CharacterData)[0];
    const int slot = game.OwnSlot;
    game.FollowedRider = slot + 1;
    if (global.KardosaMode) record.Gender = global.KardosaGender;
    std::string textures = record.TextureDir;
    // After a restart as a network client, the saved name, gender and, if there are any, textures
    // replace those of the record. Both restart flags are then cleared, so the next load does not
    // apply them again.
    if (global.LANRestartIAmClient) {
        record.Name = global.MyNameforLAN;
        record.Gender = global.MyGenderforLAN;
        if (!global.MyLastRiderAndBikeTextures.empty()) textures = global.MyLastRiderAndBikeTextures;
        global.LANRestartIAmHost = global.LANRestartIAmClient = false;
    }
    EIBike* bike =
        buildBike(engine, slot, demo ? BikeControlMode::BySpeed : BikeControlMode::OwnRider, record, textures);
    bike->SetRiderName(demo ? kDemoNames[0] : "ME");
    // The frame is put on the spline first because the camera then takes its place from that
    // frame. Without a vehicle clump both steps are skipped.
    if (mv2::scene::Frame* frame = vehicleFrame(*bike)) {
        EngineImplementation::PositionFrameOnSpline(frame, bike->spline, engine.GetCourseLength(slot),
                                                    bike->lapDistance, bike->lateralOffset, false, true);
        EngineImplementation* device = EngineImplementation::GetInstance();
        if (device && device->camera) device->camera->PlaceAtFrame(*frame, kCameraHeightOnRider, 0);
    }
    const mv2::scene::V3d at = bike->GetViewPosition();
    engine.UpdateCurrSplinePosAndCameraTarget(slot, at.x, at.y, at.z, true);
    record.Pacer = true;
    record.Loaded = 1;
    record.Speed = 0;
    // Provisional: CreateRiders sets the full count once the other riders are done.
    game.NumBikes = 1;
}

// The order of the tests decides. A network player stays Network even in a demonstration, and with
// KardosaMode every other rider is Network whether or not a manager exists.
BikeControlMode otherRiderMode(const MV2Game& engine, int slot, bool demo) {
    if (networkPlayerIn(slot) || engine.GlobalData->KardosaMode) return BikeControlMode::Network;
    if (demo) return BikeControlMode::BySpeed;
    return static_cast<BikeControlMode>(ComputerRiderMode((*engine.CharacterData)[static_cast<std::size_t>(slot)]));
}

std::string otherRiderName(const MV2Game& engine, int slot, BikeControlMode mode, bool demo) {
    if (demo) return kDemoNames[slot % kPelotonDemoRiders];
    if (mode == BikeControlMode::Network) {
        const mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
        if (manager) return manager->Records()[slot].name;
    }
    if (slot == 0 && engine.GameData->OwnSlot < 0) return "no name";
    return (*engine.CharacterData)[static_cast<std::size_t>(slot)].Name;
}

void createOtherRider(MV2Game& engine, int slot, bool demo) {
    _GlobalDataStruct& global = *engine.GlobalData;
    _CharacterDataStruct& record = (*engine.CharacterData)[static_cast<std::size_t>(slot)];
    const BikeControlMode mode = otherRiderMode(engine, slot, demo);
    const bool network = mode == BikeControlMode::Network;
    // Two cases leave the slot without a rider: PelotonMode with a manager present, and NoDrafting
    // for anyone who is not a network rider. Bikes[slot] then stays null although CreateRiders
    // still counts the slot in NumBikes, so loops over the riders have to expect gaps.
    if ((global.PelotonMode && mv2::mp::MV2MPManager::Instance()) || (global.NoDrafting && !network)) {
        record.Pacer = false;
        return;
    }
    if (engine.CourseData->CharStyle / 100 == 2) forceRowingBoat(record, global.OEM);
    EIBike* bike = buildBike(engine, slot, mode, record, record.TextureDir);
    bike->SetRiderName(otherRiderName(engine, slot, mode, demo).c_str());
    record.Pacer = true;
    record.Loaded = 1;
}

}  // namespace

// Example with ownSlot = 2 and only records 0 and 3 in use: slot 0 counts, slot 1 is taken into
// use, slot 2 counts as the own slot, slot 3 counts and slot 4 ends the walk, giving 4. With
// ownSlot = -1 the first unused record ends it.
int CountRiders(CharacterBlock& records, RiderCountRules& rules) {
    int n = 0;
    for (int slot = 0; slot < kCharacterCount; ++slot) {
        _CharacterDataStruct& record = records[static_cast<std::size_t>(slot)];
        if (!record.Pacer && slot != rules.ownSlot) {
            if (slot >= rules.ownSlot) break;
            record.Pacer = true;
        }
        n = slot + 1;
    }
    if (rules.spectator) raiseCount(records, n, 1);
    // The limit of two is applied before the rules below, so these can exceed it: a skating ride
    // with three network players has 3 riders.
    if (rules.skating) n = std::min(n, 2);
    if (rules.networkPlayers > 0) raiseCount(records, n, rules.networkPlayers);
    if (rules.kardosaBikeIndex >= 0) {
        rules.ownSlot = rules.kardosaBikeIndex;
        raiseCount(records, n, kExhibitLeastRiders);
    }
    if (rules.pelotonDemo) {
        raiseCount(records, n, kPelotonDemoRiders);
        // raiseCount does not lower a count, so this assignment is what brings a larger one, such
        // as 20, down to 16.
        n = kPelotonDemoRiders;
    }
    return n;
}

// The first match wins: a File outranks a power, and a power outranks a speed. Power 200 with
// Speed 25 gives ByPower; Power 0 with Speed 999 and no File gives RideWithUser.
int ComputerRiderMode(const _CharacterDataStruct& record) {
    if (!record.File.empty()) return static_cast<int>(BikeControlMode::Pacer);
    if (record.Power > 0) return static_cast<int>(BikeControlMode::ByPower);
    if (record.Speed < 999) return static_cast<int>(BikeControlMode::BySpeed);
    return static_cast<int>(BikeControlMode::RideWithUser);
}

std::string PacerName(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "Pacer%d", slot + 1);
    return name;
}

// The order of the steps matters. The count settles the own slot, which is copied back to the game
// before a rider is built; the formation is made before the riders that join it; and Bikes starts
// out filled with nulls, so a slot that gets no rider reads as empty.
void CreateRiders(MV2Game& engine) {
    _GameStruct& game = *engine.GameData;
    _GlobalDataStruct& global = *engine.GlobalData;
    CharacterBlock& records = *engine.CharacterData;
    const bool demo = global.PelotonDemo;

    RiderCountRules rules;
    rules.ownSlot = game.OwnSlot;
    rules.spectator = global.GSSpectator;
    rules.skating = engine.CourseData->CharStyle == 102;
    if (const mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance()) {
        for (const auto& player : manager->Records()) rules.networkPlayers += player.address != 0 ? 1 : 0;
    }
    if (global.KardosaMode) rules.kardosaBikeIndex = global.KardosaBikeIndex;
    rules.pelotonDemo = demo;
    const int n = CountRiders(records, rules);
    game.OwnSlot = rules.ownSlot;

    if (global.PelotonMode) MakePeloton(engine);
    EIProjectedShadow::CreateSharedCameras(game.SunLight.get(), true, kShadowCameraSize);
    engine.Bikes = new EIBike* [mv2::riders::kMaxRiders] {};
    engine.GradeSpeedTable.fill(-1.0f);

    if (game.OwnSlot >= 0 && game.OwnSlot < n) createOwnRider(engine, demo);
    for (int i = 0; i < n; ++i)
        if (i != game.OwnSlot) createOtherRider(engine, i, demo);
    game.NumBikes = n;
    // With Pacer cleared beyond the count, the next CountRiders walk can stop there instead of
    // counting leftovers of this ride.
    for (int i = n; i < kCharacterCount; ++i) {
        _CharacterDataStruct& record = records[static_cast<std::size_t>(i)];
        record.Pacer = false;
        record.Loaded = 0;
        record.Speed = 0;
        record.Name.clear();
    }
}

}  // namespace mv2::core

void MV2Game::RemoveBike(int i) {
    EIBike* bike = GetBike(i);
    if (!bike) return;
    // The formation lets go of the rider first; it would otherwise keep it after its end.
    if (Peloton) Peloton->RemoveRider(i);
    delete bike;
    Bikes[i] = nullptr;
}

// For a spectator the rider is deleted. Otherwise the same object is kept and, outside the special
// case of KardosaMode below, switched to computer control; the user's own rider is left alone.
void MV2Game::RemoveLiveBike(int slot) {
    using mv2::core::PacerName;
    const _GlobalDataStruct* global = GlobalData.get();
    if (global && global->GSSpectator) {
        if (EIBike* bike = GetBike(slot)) {
            if (Peloton) Peloton->RemoveRider(slot);
            delete bike;
            Bikes[slot] = nullptr;
        }
        return;
    }
    if (!Bikes || !GameData || !CharacterData || slot < 0 || slot > 31 || slot == GameData->OwnSlot) return;
    EIBike* bike = GetBike(slot);
    if (!bike) return;
    const bool kardosa = global && global->KardosaMode;
    _CharacterDataStruct& record = (*CharacterData)[static_cast<std::size_t>(slot)];
    if (!record.Name.empty() && slot > 0) {
        // Unlike in ComputerRiderMode, File is not consulted here, so a departed rider does not
        // become a Pacer. With KardosaMode a speed of 999 also gives BySpeed instead of
        // RideWithUser.
        if (record.Power >= 1)
            bike->controlMode = BikeControlMode::ByPower;
        else if (record.Speed < 999 || kardosa)
            bike->controlMode = BikeControlMode::BySpeed;
        else
            bike->controlMode = BikeControlMode::RideWithUser;
        if (record.Name.empty()) record.Name = PacerName(slot);
        bike->SetRiderName(record.Name.c_str());
        if (kardosa) bike->ResetToDistance(0);
    } else if (kardosa) {
        // In KardosaMode a rider in slot 0 or without a name keeps its control mode and label and
        // goes back to distance 0 with speed 0.
        record.Speed = 0;
        bike->ResetToDistance(0);
    } else {
        record.Name = PacerName(slot);
        bike->controlMode = BikeControlMode::RideWithUser;
        bike->SetRiderName(record.Name.c_str());
    }
    // Names may have changed above, so the width kept for the name column is set back to 0.
    EngineImplementation* device = EngineImplementation::GetInstance();
    if (device && device->camera && device->camera->layer()) device->camera->layer()->nameColumnWidth = 0;
}
