#pragma once

// A program shell on a headless window system with the real engine library and
// menus that record what they are asked. The engine ends with each test, so the
// next one starts from the library's first state.

#include "mainapp/src/main_program.h"
#include "mainapp/src/tests/recording_menus.h"
#include "platform/window/window_api.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <memory>

namespace mv2::mainapp::testing {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine.load(MV2_ENGINE_LIBRARY_PATH)) << engine.error(); }
    void TearDown() override {
        if (!program) return;
        program->engineInterface().MV2EngineEndUI(true);
        const HWND render = program->GetMainWindow();
        if (mv2::window::isWindow(render)) {
            mv2::window::setWindowProc(render, mv2::window::defWindowProc);
            mv2::window::destroyWindow(render);
        }
        program.reset();
    }

    // Makes the shell and starts its skeleton: the start's result.
    int start(std::vector<std::string> arguments = {"-w"}) {
        MainProgram::Setup setup;
        setup.engine = &engine;
        setup.menus = &menus;
        setup.commandLine = CommandLine(std::move(arguments));
        setup.programFolder = root.path();
        program = std::make_unique<MainProgram>(std::move(setup));
        return program->StartSkeleton();
    }

    using HWND = mv2::window::HWND;
    mv2::testing::TempDataRoot root;
    mv2::window::WindowSystem windows{mv2::window::WindowSystem::Mode::Headless};
    EngineLibrary engine;
    std::vector<std::string> calls;
    RecordingMenus menus{calls};
    std::unique_ptr<MainProgram> program;
};

}  // namespace mv2::mainapp::testing
