/*
 * Answers riders' questions about the game, the course and the equipment through one replaceable
 * object. Get returns the object installed with Set, or a built-in default when there is none. The
 * answers here come from MV2Game, the engine start state and the equipment library, or are fixed
 * neutral values where no source is consulted. Several lookups allow for a game that does not
 * exist yet and then give null, 0, false or -1.
 */
#include "engine/riders/bike_services.h"

#include "Ergolink/Ergolink.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/mv2_game.h"

namespace {
// Borrowed, not owned: whoever calls Set keeps the object alive. Null selects the default.
EIBikeServices* g_services = nullptr;
}

EIBikeServices::~EIBikeServices() {
    // An installed object withdraws itself when it dies, so Get cannot return a dangling reference
    // to it; destroying one that is not installed changes nothing.
    if (g_services == this) g_services = nullptr;
}

EIBikeServices& EIBikeServices::Get() {
    static EIBikeServices defaults;
    return g_services ? *g_services : defaults;
}

void EIBikeServices::Set(EIBikeServices* services) { g_services = services; }

const _GlobalDataStruct* EIBikeServices::GlobalData() const { return MV2Game::GetGlobalData(); }

const _PersonalDataStruct* EIBikeServices::PersonalData() const {
    const MV2Game* game = MV2Game::GetInstance();
    return game ? game->PersonalData.get() : nullptr;
}

const _EquipmentStruct* EIBikeServices::EquipmentData() const { return MV2Game::GetEquipData(); }

float EIBikeServices::GetCourseLength(int slot) const {
    const _GameStruct* game = MV2Game::GetGameData();
    if (!game) return 0;
    const _CourseDataStruct* course = MV2Game::GetCourseData();
    const _GlobalDataStruct* global = GlobalData();
    // Negative slots share slot 0's entry, while slots past the end of TurnAround get the full
    // Length. With two entries, slot -1 reads entry 0 and slot 2 gets Length.
    if (slot < 0) slot = 0;
    // KardosaMode rules out LoopLength, whatever the slot's TurnAround entry says.
    const bool exhibit = global && global->KardosaMode;
    if (game->Sport == 0 && !exhibit && course && slot < static_cast<int>(course->TurnAround.size()) &&
        course->TurnAround[slot])
        return game->LoopLength;
    return game->Length;
}

EIBike* EIBikeServices::GetBike(int slot) const { return MV2Game::GetBike(slot); }
bool EIBikeServices::IsMyMultiplayerSlot(int) const { return false; }

bool EIBikeServices::OnlineRaceRunning() const {
    const _GlobalDataStruct* global = GlobalData();
    return global && global->GSGameSpyLaunched;
}

const mv2::scene::Spline* EIBikeServices::GetWarmupSpline() const { return nullptr; }
const mv2::scene::Spline* EIBikeServices::GetRepSpline() const { return nullptr; }
bool EIBikeServices::RiderShadowsHidden() const { return false; }

float EIBikeServices::GradeSpeed(int index) const {
    const MV2Game* game = MV2Game::GetInstance();
    // -1 marks a missing game or an index outside the table, so callers must check for it before
    // using the result as a speed.
    if (!game || index < 0 || index >= static_cast<int>(game->GradeSpeedTable.size())) return -1;
    return game->GradeSpeedTable[static_cast<std::size_t>(index)];
}
std::int64_t EIBikeServices::NetworkHalfPingMs() const { return 0; }
// Returns false without writing to the reference, so the caller's value stays as it was.
bool EIBikeServices::ExhibitGroundGrade(float&) const { return false; }

bool EIBikeServices::FollowSpline() const { return false; }
bool EIBikeServices::ForwardCollisions() const { return true; }
float EIBikeServices::SkateReading() const { return 0; }
int EIBikeServices::PelotonJitter() const { return 0; }

int EIBikeServices::EquipmentDeviceType() const { return mv2::core::engineStart().deviceType; }

std::uint16_t EIBikeServices::EquipCaps(int deviceType) const { return MovantrisGetEquipCaps(deviceType); }

float EIBikeServices::DraftingGrade(float speed, float grade, int extraMassLb) const {
    return MovantrisGetDraftingGrade(speed, grade, extraMassLb);
}

void EIBikeServices::SetActivityLevel(int level) { ComStuffSetActivityLevel(level); }
