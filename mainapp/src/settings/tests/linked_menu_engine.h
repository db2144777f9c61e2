/*
 * Lets tests run the menu code on an engine object in the same program, without loading a library.
 * Nearly every call goes straight to the current game object, so changes made through the menus
 * show in the test's own engine; only the sound devices come from a list the test fills.
 */
#pragma once

#include "engine/core/mv2_game.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/tests/recording_shell.h"

#include <string>
#include <vector>

namespace mv2::mainapp::testing {

// The menus' engine as an engine object linked into the test: its records and
// registry readers and writers are the engine's own, on the test's registry file.
class LinkedMenuEngine final : public MenuEngine {
public:
    explicit LinkedMenuEngine(MV2Game*& game) : game_(game) {}

    // May be null if the caller's pointer is, but the registry calls below dereference it, so a
    // game must exist before they are used.
    MV2Game* game() const override { return game_; }
    void ReadRegistryGlobalData(int sport) override { game_->ReadRegistryGlobalData(sport); }
    void WriteRegistryGlobalData(bool all) override { game_->WriteRegistryGlobalData(all); }
    void ReadRegistryPersonalData(int flag) override { game_->ReadRegistryPersonalData(flag); }
    void WriteRegistryPersonalData(bool all) override { game_->WriteRegistryPersonalData(all); }
    void ReadRegistryGameData() override { game_->ReadRegistryGameData(); }
    void WriteRegistryGameData(bool all) override { game_->WriteRegistryGameData(all); }
    void ReadRegistryEquipmentData() override { game_->ReadRegistryEquipmentData(); }
    void WriteRegistryEquipmentData(bool all) override { game_->WriteRegistryEquipmentData(all); }
    void ReadRegistryCourseData(_CourseDataStruct* record) override { game_->ReadRegistryCourseData(record); }
    void WriteRegistryCourseData(bool all) override { game_->WriteRegistryCourseData(all); }
    void ReadRegistryCharacterData() override { game_->ReadRegistryCharacterData(); }
    void DeleteUserProfile(const char* name) override;
    bool ReadCourseDescription(_CourseDataStruct* record, int sport, int courseIndex) override;
    void FreeCourseDescription(_CourseDataStruct* record) override;
    std::vector<std::string> SoundDeviceNames() override { return soundDevices; }

    // Empty unless a test fills it, which keeps results independent of the machine's hardware.
    std::vector<std::string> soundDevices;

private:
    // A reference to the caller's pointer, not a copy: a game created or replaced later is seen
    // here too. The pointer variable must outlive this object.
    MV2Game*& game_;
};

}  // namespace mv2::mainapp::testing
