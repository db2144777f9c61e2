#pragma once

#include "engine/core/app/MV2_Engine.h"
#include "engine/core/app/engine_app.h"
#include "engine/core/app/main_wnd_proc.h"
#include "engine/core/debug_log.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/mv2_game.h"
#include "engine/core/registry_state.h"
#include "engine/core/working_folder.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/tests/fake_render_engine.h"
#include "platform/window/window_api.h"
#include "testing/fake_clock.h"
#include "testing/recording_equipment.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv2::core::testing {

// A host program on a headless window system and the fake clock: it registers the
// engine's window class, has a window of its own and settings in a temporary data
// root; the rendering device runs a test engine with the adapters a test gives it
// (on the real headless device), and the equipment library is the recording one.
class EngineStartTest : public ::testing::Test {
protected:
    EngineStartTest() : previousFolder(std::filesystem::current_path()) {
        mv2::testing::recordingEquipment().reset();
        engineStart() = {};
        registryState().modeName.clear();
        registryState().registrySport = 0;
        setEngineClock(&clock);
        setWorkingFolder(root.path());
        windows.setHeadlessMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}});
        mv2::window::registerClass({"MV2AppClass", mv2::window::defWindowProc, 0});
        mv2::window::CreateWindowParams params;
        params.className = "MV2AppClass";
        params.title = "Host";
        params.style = mv2::window::WS_OVERLAPPEDWINDOW;
        host = mv2::window::createWindow(params);
    }
    ~EngineStartTest() override {
        MV2EngineEndUI(true);
        delete EngineImplementation::GetInstance();
        CloseDebugLog();
        setEngineClock(nullptr);
        setWorkingFolder({});
        engineStart() = {};
        registryState().modeName.clear();
        std::filesystem::current_path(previousFolder);
    }

    // The sample course (by default the bike's course index 0) in the data root, whose
    // files the engine finds from the folder it runs in: a ride starts only on a
    // course that loads.
    mv2::coursegen::GeneratedCourse useSampleCourse(int sport = 0, int courseIndex = 0) {
        std::filesystem::current_path(root.path());
        mv2::coursegen::CourseRequest request;
        request.dataFolder = root.path();
        request.sport = sport;
        request.courseNumber = courseIndex + 1;
        mv2::coursegen::GeneratedCourse course = mv2::coursegen::generateCourse(request);
        EXPECT_FALSE(course.courseId.empty()) << "the sample course was written";
        return course;
    }

    // The rendering device, on a test engine of these adapters.
    EngineImplementation& useAdapters(std::vector<mv2::world::testing::FakeAdapter> adapters) {
        delete EngineImplementation::GetInstance();
        auto* device = new EngineImplementation(std::make_unique<mv2::world::testing::FakeRenderEngine>(adapters));
        device->hudLines.fontFolder = MV2_FONT_FOLDER;
        return *device;
    }
    EngineImplementation& useOneAdapter() {
        return useAdapters({{"Test adapter", mv2::world::testing::typicalModes()}});
    }

    // Stores settings as a previous run would have left them.
    void storeSettings(const std::function<void(MV2Game&)>& change) {
        MV2Game* engine = MV2Game::Instance();
        engine->ReadRegistryGlobalData(-1);
        engine->ReadRegistryPersonalData(1);
        engine->ReadRegistryGameData();
        engine->ReadRegistryEquipmentData();
        change(*engine);
        engine->WriteRegistryGlobalData(true);
        engine->WriteRegistryPersonalData(true);
        engine->WriteRegistryGameData(true);
        engine->WriteRegistryEquipmentData(true);
    }

    CMV2EngineApp& app() { return CMV2EngineApp::Instance(); }
    CMovantrisForm* form() { return app().form.get(); }
    MV2Game* engine() { return MV2Game::GetInstance(); }
    const std::vector<std::string>& calls() { return mv2::testing::recordingEquipment().calls; }
    // The calls from the first one that begins with `first` on.
    std::vector<std::string> callsFrom(const std::string& first) {
        const auto& all = calls();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->rfind(first, 0) == 0) return {it, all.end()};
        return {};
    }
    // Message 2025 waits in the host's queue (the window's procedure is the
    // system's again, so the host's loop takes it from the queue).
    bool rideEndedMessageCame() {
        mv2::window::Msg msg;
        int ended = 0;
        while (mv2::window::peekMessage(msg, nullptr, 0, 0, mv2::window::PM_REMOVE))
            if (msg.message == kRideEndedMessage && msg.hwnd == host && msg.wParam == 0 && msg.lParam == 0) ++ended;
        return ended == 1;
    }

    std::filesystem::path previousFolder;
    mv2::testing::TempDataRoot root;
    mv2::testing::FakeClock clock{10000};
    mv2::window::WindowSystem windows{mv2::window::WindowSystem::Mode::Headless, clock};
    mv2::window::HWND host = nullptr;
};

}  // namespace mv2::core::testing
