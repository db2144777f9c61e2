#pragma once

#include "engine/core/course_scripts.h"
#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace mv2::core::testing {

// A course folder in a temporary data root, an engine object whose debug log lies
// there, and scripts of the test's own.
class ScriptsTest : public mv2::testing::DataRootTest {
protected:
    ScriptsTest() {
        game = std::make_unique<MV2Game>();
        game->GlobalData = std::make_unique<_GlobalDataStruct>();
        game->GlobalData->DataPath = tempRoot.path().string() + "/";
        game->GameData = std::make_unique<_GameStruct>();
        std::filesystem::create_directories(courseFolder());
    }
    ~ScriptsTest() override { CloseDebugLog(); }

    std::filesystem::path courseFolder() const { return tempRoot.path() / "Courses" / "BK2-001"; }
    std::string writeScript(const std::string& name, const std::string& text) const {
        return tempRoot.writeFile("Courses/BK2-001/" + name, text).string();
    }
    std::string logText() const {
        std::ifstream in(tempRoot.path() / "debug.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Loads a trigger script of the given text; the test fails when it does not load.
    void loadTriggers(const std::string& text) {
        ASSERT_TRUE(scripts.LoadScriptFile(writeScript("Triggers.gm", text), kTriggerScript)) << logText();
    }
    void loadPedestrians(const std::string& text) {
        ASSERT_TRUE(scripts.LoadScriptFile(writeScript("Peds.gm", text), kPedestrianScript)) << logText();
    }
    std::string goalText() const { return scripts.values.goalText.data(); }

    std::unique_ptr<MV2Game> game;
    CourseScripts scripts;
};

}  // namespace mv2::core::testing
