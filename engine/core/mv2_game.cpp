#include "engine/core/mv2_game.h"

#include "engine/core/course_catalogue.h"
#include "engine/core/data_folder.h"
#include "engine/core/registry_layout.h"
#include "engine/core/registry_state.h"
#include "engine/core/settings_reg_key.h"

#include <new>

MV2Game* MV2Game::_instance = nullptr;

MV2Game::MV2Game() {
    Places.fill(1);
    mv2::core::registryState().registryPath = mv2::core::kEquipmentKey;
    ReadCourseNameTable(CourseNameTable, nullptr);
    // The first engine object of the process is the one everything reaches.
    if (!_instance) _instance = this;
}

MV2Game::~MV2Game() {
    if (_instance == this) _instance = nullptr;
}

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
