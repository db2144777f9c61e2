#pragma once

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/core/registry_state.h"
#include "engine/core/working_folder.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/tests/linked_menu_engine.h"
#include "mainapp/src/settings/tests/row_courses.h"
#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace mv2::mainapp::testing {

// The rowing program's engine on a fresh registry file and working folder, with the
// records of the profile "Anna" read as the program reads them at its start, and
// the menus' settings context around it.
class MenuTest : public mv2::testing::DataRootTest {
protected:
    MenuTest() {
        core::CloseDebugLog();
        core::setWorkingFolder(tempRoot.path());
        tempRoot.writeFile("Courses.txt", kRowCourses);
        startEngine();
    }
    ~MenuTest() override {
        game.reset();
        core::CloseDebugLog();
        core::setWorkingFolder({});
    }

    // A new engine object that reads what the last one stored, as a restarted program does.
    void startEngine() {
        rawGame = nullptr;
        game.reset();
        core::registryState() = core::RegistryState{2, {}, "SOFTWARE\\Quenlith Technologies, Inc.\\HLDX2\\", {}};
        game = std::make_unique<MV2Game>();
        rawGame = game.get();
        game->ReadRegistryGlobalData(2);
        game->PersonalData = std::make_unique<_PersonalDataStruct>();
        game->PersonalData->ProfileName = "Anna";
        game->ReadRegistryPersonalData(1);
        game->ReadRegistryGameData();
        game->ReadRegistryEquipmentData();
        game->ReadRegistryCourseData(nullptr);
        game->ReadRegistryCharacterData();
    }

    static std::optional<int32_t> storedInt(const std::string& path, const char* name) {
        registry::Key key;
        int32_t value = 0;
        if (registry::Key::open(registry::Hive::LocalMachine, path, key) != registry::Success) return std::nullopt;
        if (key.readInt(name, value) != registry::Success) return std::nullopt;
        return value;
    }
    static std::optional<std::string> storedText(const std::string& path, const char* name) {
        registry::Key key;
        std::string value;
        if (registry::Key::open(registry::Hive::LocalMachine, path, key) != registry::Success) return std::nullopt;
        if (key.readString(name, value, 100000) != registry::Success) return std::nullopt;
        return value;
    }

    std::unique_ptr<MV2Game> game;
    MV2Game* rawGame = nullptr;
    LinkedMenuEngine engine{rawGame};
    RecordingShell shell;
};

}  // namespace mv2::mainapp::testing
