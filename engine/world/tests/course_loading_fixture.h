#pragma once

// The sample course of tools/coursegen in a temporary data root, with an engine object
// whose records select it and a started device, so that a test can load the course
// world as a ride does and read the debug log it wrote.

#include "engine/core/course_description.h"
#include "engine/world/animated_trees.h"
#include "engine/world/course_map.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/tests/world_test_support.h"
#include "tools/coursegen/course_generator.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace mv2::world::testing {

class CourseLoadingTest : public WorldTest {
protected:
    void SetUp() override {
        previousFolder = std::filesystem::current_path();
        course = coursegen::generateCourse({root.path(), 1, "Demo Loop", 0});
        ASSERT_FALSE(course.courseId.empty());
        // Course files are named relative to the program's folder, here the data root.
        std::filesystem::current_path(root.path());
        game->GlobalData->VidCardUnchanged = true;
        device = std::make_unique<EngineImplementation>(
            std::make_unique<FakeRenderEngine>(std::vector<FakeAdapter>{{"Test adapter", typicalModes()}}));
        device->hudLines.fontFolder = MV2_FONT_FOLDER;
        ASSERT_TRUE(device->InitializeAndStart(0, "32bit: 1024 x  768 (Fullscreen)", true));
        readDescription();
    }
    void TearDown() override {
        terrain.reset();
        game->GameData = std::make_unique<_GameStruct>();
        device->Stop(true);
        std::filesystem::current_path(previousFolder);
    }

    void readDescription() {
        game->CourseData = std::make_unique<_CourseDataStruct>();
        ASSERT_TRUE(ReadCourseDescription(game->CourseData.get(), game->GameData.get(), 0, 0));
        CopyCourseDescriptionToGameData(game->CourseData.get(), game->GameData.get());
    }

    // A fresh course world (the game record's course objects emptied) loaded from the
    // description; the loading screen's percents are kept.
    int load() {
        terrain.reset();
        const _GameStruct kept = *game->GameData;
        *game->GameData = _GameStruct{};
        game->GameData->Sport = kept.Sport;
        game->GameData->CourseID = kept.CourseID;
        game->GameData->PreviewMode = kept.PreviewMode;
        readDescription();
        if (beforeLoad) beforeLoad(*game->CourseData, *game->GameData);
        shown.clear();
        terrain = std::make_unique<EITerrain>(game->GameData.get(), device.get());
        terrain->progress.show = [this](int percent, const std::string&) { shown.push_back(percent); };
        logStart = debugLog().size();
        return terrain->LoadAndPrep(game->CourseData.get(), nullptr);
    }
    // The debug log's lines since the last load began.
    std::string loadLog() const { return debugLog().substr(logStart); }

    std::filesystem::path courseDataFolder() const {
        return root.path() / "Trelvan" / "Movantris2KT_for_Cycling" / "Courses" / "BK2-001";
    }
    std::filesystem::path pack() const { return courseDataFolder() / "DemoLoop.nmf"; }

    // Changes to the description and the game record of every later load, after they are read.
    std::function<void(_CourseDataStruct&, _GameStruct&)> beforeLoad;
    coursegen::GeneratedCourse course;
    std::unique_ptr<EngineImplementation> device;
    std::unique_ptr<EITerrain> terrain;
    std::vector<int> shown;
    std::size_t logStart = 0;
    std::filesystem::path previousFolder;
};

}  // namespace mv2::world::testing
