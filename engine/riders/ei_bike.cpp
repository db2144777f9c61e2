/*
 * Builds a rider from its settings, course and character, and sets up what it needs before riding.
 * The constructor fixes the order: the vehicle kind comes first because the start row, the
 * handlebars and the sounds depend on it, then the models, then the shadows and the history, which
 * need the loaded clumps. Missing data skips the step that needs it, and the destructor leaves the
 * cleanup to ReleaseResources.
 */
#include "engine/riders/ei_bike.h"

#include "engine/core/character_data_struct.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/personal_data_struct.h"
#include "engine/core/ride_history.h"
#include "engine/riders/bike_model_callbacks.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/bone_tree.h"
#include "engine/riders/rider_random.h"
#include "engine/world/shader_pipeline_projected_shadow.h"
#include "platform/paths/paths.h"
#include "platform/scene/world.h"

#include <cstring>

using mv2::riders::RiderRandom;

EIBike::EIBike(int sport_, BikeControlMode controlMode_, int bikeIndex_, EngineImplementation* engine_,
               _GameStruct* game_, _CourseDataStruct* courseData_, _CharacterDataStruct* character_, int passSide,
               bool withShadow, mv2::scene::World* world_, const mv2::scene::Spline* spline_, const char* textureChoice,
               float* startDistance)
    : sport(sport_),
      controlMode(controlMode_),
      bikeIndex(bikeIndex_),
      engine(engine_),
      game(game_),
      courseData(courseData_),
      character(character_),
      world(world_),
      spline(spline_),
      passSideSetting(passSide) {
    InitialiseFields();
    if (!engine) return;
    PlaceInStartRow();

    const std::string choice = textureChoice ? textureChoice : "";
    if (courseData && character) {
        LoadUVAnimations();
        if (controlMode == BikeControlMode::OwnRider && vehicleKind == VehicleKind::RoadBike) LoadHandlebars();
        LoadVehicle(choice);
        LoadRider(choice);
        LoadCrashModel();
    }
    PlaceAtStart(startDistance);
    SetUpDrinks();
    if (withShadow) CreateShadows();
    LoadSounds();
    LoadHistory();
    InstanceRiderAtomics();
}

EIBike::~EIBike() { ReleaseResources(); }

void EIBike::InitialiseFields() {
    const int style = courseData ? courseData->CharStyle : 0;
    vehicleKind = mv2::riders::VehicleKindOf(sport, style, character ? character->BikeType : 0);
    const mv2::riders::RiderSpacing spacing = mv2::riders::RiderSpacingFor(sport, vehicleKind);
    laneWidth = spacing.laneWidth;
    riderLength = spacing.riderLength;
    // Only bike 0 seeds the shared generator, so creating further bikes does not restart its
    // sequence.
    if (bikeIndex == 0) RiderRandom::Get().SeedFromClock();
}

// The start lane and row; the rider starts its ride at minus the row offset.
void EIBike::PlaceInStartRow() {
    const bool online = EIBikeServices::Get().OnlineRaceRunning();
    const float start = game ? game->StartFeet : 0;
    if (!(online && start != 0)) SetStartLane();
    const bool skater = vehicleKind == VehicleKind::SpeedSkater;
    // Both distances still hold offsets here and are overwritten below, so they are read first.
    // With a start of 500 and an offset of -6, rideDistance becomes -6 and courseDistance 494; a
    // skater's rideDistance is 0 instead.
    const float rowOffset = courseDistance;
    rideDistance = skater ? 0 : rowOffset;
    freeSteerDistance = skater ? 0 : lapDistance;
    courseDistance = lapDistance = start + rowOffset;
}

void EIBike::SetRiderName(const char* name) {
    // strnlen stops at kMaxRiderName, so a longer name is cut there and needs no terminator within
    // that length.
    riderName = name ? std::string(name, strnlen(name, kMaxRiderName)) : std::string();
}

int EIBike::DrinkMinutes() const {
    const _PersonalDataStruct* personal = EIBikeServices::Get().PersonalData();
    return personal ? personal->DrinkInterval : -1;
}

void EIBike::SetUpDrinks() {
    SetUpDrinkClock();
    const int minutes = DrinkMinutes();
    // Written after SetUpDrinkClock so that the profile has the last word: 15 minutes become 900
    // seconds, and 0 is stored as 0.
    if (minutes >= 0) drinkInterval = static_cast<float>(minutes) * 60;  // without a profile the first stays
}

void EIBike::CreateShadows() {
    if (!world) return;
    mv2::scene::Light* directional = mv2::riders::FindDirectionalLightCB(world->lights());
    mv2::scene::Light* ambient = mv2::riders::FindAmbientLightCB(world->lights());
    if (!directional || !ambient) return;
    mv2::scene::Clump* both[] = {vehicleClump.get(), riderClump.get()};
    const int count = (both[0] ? 1 : 0) + (both[1] ? 1 : 0);
    // The shadow is given `count` clumps from the front of the array, so a rider without a vehicle
    // moves into the first slot.
    if (!both[0]) both[0] = both[1];
    if (count == 0) return;
    shadow = std::make_unique<EIProjectedShadow>(both, count, directional, ambient);
    if (vehicleClump && riderClump) {
        mv2::scene::Clump* riderOnly[] = {riderClump.get()};
        riderShadow = std::make_unique<EIProjectedShadow>(riderOnly, 1, directional, ambient);
    }
}

void EIBike::LoadSounds() {
    if (!SoundIsOn() || !courseData || courseData->CharWave.empty()) return;
    if (controlMode != BikeControlMode::OwnRider) {
        SoundCreate3D(courseData->CharWave.c_str(), riderSound, &riderSound3D, 100);
        return;
    }
    std::string own = courseData->CharWave;
    if (own.size() < 4) return;
    // Swaps the four-character extension, so Skate.wav becomes SkateMe.wav; the length check above
    // keeps size() - 4 from wrapping below zero.
    own.replace(own.size() - 4, 4, "Me.wav");
    if (vehicleKind == VehicleKind::SpeedSkater)
        SoundLoadSlot(own.c_str(), 5, 100);
    else
        SoundCreate3D(own.c_str(), riderSound, &riderSound3D, 100);
}

// The pacer file as the settings name it (".\Pacers\ride.m2p"): its first two
// characters stand for the data folder. The rest stays inside that folder.
std::string EIBike::PacerFilePath() const {
    const _GlobalDataStruct* global = EIBikeServices::Get().GlobalData();
    if (!character || !global || character->File.size() <= 2) return {};
    // Dropping two characters turns .\Pacers\ride.m2p into Pacers\ride.m2p. A path that
    // nativeRelative rejects gives an empty result, which LoadHistory treats like a file that
    // failed to load.
    const auto relative = mv2::paths::nativeRelative(character->File.substr(2));
    if (!relative || relative->empty()) return {};
    std::string path = global->DataPath;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += relative->generic_string();
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

void EIBike::LoadHistory() {
    if (!riderClump) return;
    if (controlMode != BikeControlMode::OwnRider && controlMode != BikeControlMode::Pacer) return;
    history = std::make_unique<EIHistory>();
    if (controlMode != BikeControlMode::Pacer) return;
    const std::string file = PacerFilePath();
    if (!file.empty() && history->Load(file)) {
        freeSteering = history->IsFreeSteering();
        if (game && game->StartFeet > 0) history->SetStartDistance(game->StartFeet);
        return;
    }
    // A pacer without a usable file rides on in BySpeed mode, and dropping the history leaves
    // nothing half loaded behind. The own rider returned earlier and keeps its new history, for
    // which no file is loaded here.
    history.reset();
    controlMode = BikeControlMode::BySpeed;
}
