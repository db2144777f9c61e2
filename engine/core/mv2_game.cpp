#include "engine/core/mv2_game.h"

#include "engine/core/course_catalogue.h"
#include "engine/core/course_description.h"
#include "engine/core/data_folder.h"
#include "engine/core/registry_layout.h"
#include "engine/core/registry_state.h"
#include "engine/core/settings_reg_key.h"

#include <new>

MV2Game* MV2Game::_instance = nullptr;
void (*MV2Game::DeleteRenderingDevice)() = nullptr;

MV2Game::MV2Game() {
    Places.fill(1);
    GradeSpeedTable.fill(-1.0f);
    mv2::core::registryState().registryPath = mv2::core::kEquipmentKey;
    ReadCourseNameTable(CourseNameTable, nullptr);
    // The first engine object of the process is the one everything reaches.
    if (!_instance) _instance = this;
}

MV2Game::~MV2Game() {
    // The device is a singleton of its own, but it lives as long as the engine
    // object that the host deletes; it still reads the records on its way out.
    if (_instance == this && DeleteRenderingDevice) DeleteRenderingDevice();
    if (_instance == this) _instance = nullptr;
}

bool MV2Game::ReadCourseDescriptionOf(_CourseDataStruct* record, int sport, int index) {
    return ReadCourseDescription(record, GameData.get(), sport, index);
}

void MV2Game::FreeCourseDescriptionOf(_CourseDataStruct* record) { FreeCourseDescription(record); }

int MV2Game::AddSceneObjectToRenderList(EISceneObject* object, bool /*flag*/) {
    RenderList.push_back(object);
    return static_cast<int>(RenderList.size()) - 1;
}

MV2Game* MV2Game::Instance() {
    if (!_instance) new (std::nothrow) MV2Game();
    return _instance;
}

const char* MV2Game::ProfileNameForKeys() const { return PersonalData ? PersonalData->ProfileName.c_str() : nullptr; }

CSettingsRegKey MV2Game::ProductKeyForRead() const {
    return CSettingsRegKey(nullptr, nullptr, nullptr, -1, -1, LegacyRegistry);
}

CSettingsRegKey MV2Game::ProfileKeyForRead() const {
    return CSettingsRegKey(nullptr, nullptr, ProfileNameForKeys(), -1, -1, LegacyRegistry);
}

CSettingsRegKey MV2Game::ProfileKeyForWrite(int courseSport, int courseIndex) const {
    // Without a personal record there is no profile name to store, and an empty one
    // would hide the profile that other programs last chose.
    if (PersonalData) {
        CSettingsRegKey product = CSettingsRegKey::InitForWrite(nullptr, nullptr, -1, -1, LegacyRegistry);
        product.WriteText("ProfileName", PersonalData->ProfileName);
    }
    return CSettingsRegKey::InitForWrite(nullptr, ProfileNameForKeys(), courseSport, courseIndex, LegacyRegistry);
}

void MV2Game::GetCourseFolder(std::string& out, int course) {
    if (!_instance || !_instance->GameData) return;
    if (auto folder = mv2::core::MakeCourseFolder(_instance->GameData->Sport, course)) out = *folder;
}

int MV2Game::CurrentSport() const { return GameData ? GameData->Sport : mv2::core::registryState().registrySport; }

EIBike* MV2Game::GetBike(int i) {
    if (!_instance || !_instance->Bikes || !_instance->GameData) return nullptr;
    if (i < 0 || i >= _instance->GameData->NumBikes || i >= _instance->MaxBikes) return nullptr;
    return _instance->Bikes[i];
}

int MV2Game::GetBikeSplineIndex(int slot) const {
    if (CurrentSport() != 0 || (GlobalData && GlobalData->KardosaMode) || !CourseData) return 0;
    const std::size_t s = slot < 0 || slot >= 32 ? 0 : static_cast<std::size_t>(slot);
    return 2 * (CourseData->TurnAround[s] ? 1 : 0) + (CourseData->ReverseDirection[s] ? 1 : 0);
}

float MV2Game::GetCourseLength(int slot) const {
    if (!GameData) return 0;
    return GetBikeSplineIndex(slot) > 1 ? GameData->LoopLength : GameData->Length;
}
