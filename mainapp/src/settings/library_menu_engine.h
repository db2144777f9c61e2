#pragma once

#include "mainapp/src/engine/engine_library.h"
#include "mainapp/src/settings/menu_engine.h"
#include "platform/dynlib/dynlib.h"

#include <string>

namespace mv2::mainapp {

// The menus' engine in the engine library the program loads: its engine object and
// the object's readers and writers, so that the menus and the engine read and write
// the same records. What the program's own binding of the library offers is used
// from it; the rest is bound here by its exported names.
class LibraryMenuEngine final : public MenuEngine {
public:
    explicit LibraryMenuEngine(EngineLibrary& engine) : engine_(engine) {}

    // Binds the rest in the library the program loaded (another reference to it).
    // False, with error(), when it is not loaded or one of the functions is missing.
    bool load();
    const std::string& error() const { return library_.error(); }

    MV2Game* game() const override { return engine_.GetInstance(); }
    void ReadRegistryGlobalData(int sport) override;
    void WriteRegistryGlobalData(bool all) override;
    void ReadRegistryPersonalData(int flag) override;
    void WriteRegistryPersonalData(bool all) override;
    void ReadRegistryGameData() override;
    void WriteRegistryGameData(bool all) override;
    void ReadRegistryEquipmentData() override;
    void WriteRegistryEquipmentData(bool all) override;
    void ReadRegistryCourseData(_CourseDataStruct* record) override;
    void WriteRegistryCourseData(bool all) override;
    void ReadRegistryCharacterData() override;
    void DeleteUserProfile(const char* name) override;
    bool ReadCourseDescription(_CourseDataStruct* record, int sport, int courseIndex) override;
    void FreeCourseDescription(_CourseDataStruct* record) override;
    std::vector<std::string> SoundDeviceNames() override;

private:
    EngineLibrary& engine_;
    DynLib library_;
    void (*writePersonal_)(MV2Game*, bool) = nullptr;
    void (*writeGame_)(MV2Game*, bool) = nullptr;
    void (*writeEquipment_)(MV2Game*, bool) = nullptr;
    void (*writeCourse_)(MV2Game*, bool) = nullptr;
    void (*readCharacters_)(MV2Game*) = nullptr;
    void (*deleteProfile_)(MV2Game*, const char*) = nullptr;
    bool (*readDescription_)(MV2Game*, _CourseDataStruct*, int, int) = nullptr;
    void (*freeDescription_)(MV2Game*, _CourseDataStruct*) = nullptr;
    int (*soundDevices_)(char** list) = nullptr;
};

}  // namespace mv2::mainapp
