#pragma once

#include "engine/core/character_data_struct.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/course_names.h"
#include "engine/core/equipment_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/personal_data_struct.h"
#include "platform/base/export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSettingsRegKey;
class EISceneObject;

namespace mv2::registry {
class Key;
}

// The engine object: it owns the settings records and everything a ride is made of,
// and every part of the engine reaches the others through it. One object serves the
// process (Instance()); a test may construct its own, which then stands in as that
// object for as long as it lives.
class MV2_EXPORT_CLASS MV2Game {
public:
    MV2Game();
    virtual ~MV2Game();
    // Copies would share the records and free them twice; the engine never copies.
    MV2Game(const MV2Game&) = delete;
    MV2Game& operator=(const MV2Game&) = delete;

    // The engine object, created on first use.
    static MV2Game* Instance();
    // The engine object, or null before the first Instance().
    static MV2Game* GetInstance() { return _instance; }

    // The records of the engine object (null before their first reading).
    static _GameStruct* GetGameData() { return _instance ? _instance->GameData.get() : nullptr; }
    static _CourseDataStruct* GetCourseData() { return _instance ? _instance->CourseData.get() : nullptr; }
    static _EquipmentStruct* GetEquipData() { return _instance ? _instance->EquipData.get() : nullptr; }
    static _GlobalDataStruct* GetGlobalData() { return _instance ? _instance->GlobalData.get() : nullptr; }

    // Settings records, each read from and written to the registry value by value.
    void ReadRegistryGameData();
    void WriteRegistryGameData(bool all);
    void ReadRegistryPersonalData(int unused);
    void WriteRegistryPersonalData(bool unused);
    void ReadRegistryEquipmentData();
    void WriteRegistryEquipmentData(bool all);
    // -1 keeps the sport whose product key is in use.
    void ReadRegistryGlobalData(int sport);
    void WriteRegistryGlobalData(bool all);
    // Values kept for an installer and for the programs that read them by name.
    void WriteRegistryExtraGlobalDataForMigration();
    // The rider's settings for the current course, into `record` or (null) the
    // engine's own record.
    void ReadRegistryCourseData(_CourseDataStruct* record);
    // The engine's course settings and its computer riders; the flag is not used.
    void WriteRegistryCourseData(bool unused);
    // Carry the machine-wide values of one course from one product key to the other.
    void ReadRegistryExtraCourseDataForMigration(int sport, int index);
    void WriteRegistryExtraCourseDataForMigration(int sport, int index);
    // Frees what a course record owns but the positional-sound numbers.
    void DeleteAllocatedCourseData(_CourseDataStruct* record);
    // The 32 rider records of the current profile and course.
    void ReadRegistryCharacterData();

    // Profiles: the names below the equipment key (course keys left out), and the
    // removal of a profile's key below the product key.
    int EnumProfileNames();
    void DeleteUserProfile(const char* name);

    // The data folder of a course of the current sport, made when missing, with a
    // trailing separator. `out` is left as it is when there is no engine object or
    // game record, or when the folder cannot be made.
    static void GetCourseFolder(std::string& out, int course);

    std::unique_ptr<_GameStruct> GameData;
    std::unique_ptr<_CourseDataStruct> CourseData;
    std::unique_ptr<_EquipmentStruct> EquipData;
    std::vector<std::string> ProfileNames;
    std::unique_ptr<_GlobalDataStruct> GlobalData;
    std::unique_ptr<_PersonalDataStruct> PersonalData;
    std::unique_ptr<CharacterBlock> CharacterData;
    CourseNames CourseNameTable;
    int32_t MaxBikes = 32;
    std::array<int32_t, 32> Places{};  // race place of each slot: 1 leader, 0 no rider

    // Appends a scene object to the render list and returns its index there; the object
    // keeps the flag and the index itself (EISceneObject::AddToRenderList). Every call
    // appends it again.
    int AddSceneObjectToRenderList(EISceneObject* object, bool flag);
    std::vector<EISceneObject*> RenderList;      // scene objects drawn every frame, not owned
    EISceneObject* KardosaMotorcycle = nullptr;  // the exhibit mode's motorcycle, never drawn
    int32_t EquipmentStatus = 1;                 // 0 connected, 100 waiting for the machine, else failed
    bool LegacyRegistry = false;                 // use the legacy product keys

protected:
    // Reopens `key` on the profile key below the process-wide registry path.
    void PrepForRegReadOfProfileData(mv2::registry::Key* key, const char* name);
    // Reopens `key` on the current course below the process-wide registry path.
    void PrepForRegReadOfCharData(mv2::registry::Key* key);

private:
    static MV2Game* _instance;

    // The current profile's name for the keys of a pass, or null without a personal record.
    const char* ProfileNameForKeys() const;
    CSettingsRegKey ProductKeyForRead() const;
    CSettingsRegKey ProfileKeyForRead() const;
    // Stores the current profile name in the product key, then opens (creating)
    // the profile key, or its course key, for a writer's own values.
    CSettingsRegKey ProfileKeyForWrite(int courseSport = -1, int courseIndex = -1) const;
    // The sport whose keys and rules apply: the game record's, else the registry's.
    int CurrentSport() const;
    void WriteRegistryCharacterData(CSettingsRegKey& courseKey);
};
