/*
 * Sets up a ride for each test and takes it down afterwards. The constructor installs the clock,
 * working folder, data blocks and window, and creates the form last. The helpers then call the
 * form's key handlers directly, with no message loop between. The start state and the recorded
 * equipment calls are shared, so both are cleared before each test.
 */
#pragma once

#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/mv2_game.h"
#include "engine/core/working_folder.h"
#include "platform/window/window_api.h"
#include "testing/fake_clock.h"
#include "testing/recording_equipment.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace mv2::core::testing {

// A ride's render window object over an engine object with its records (a bike
// ride without a machine, the user in slot 0), on a headless window system and the
// fake clock. Riders are stand-in slots: the form only asks whether they exist.
class FormTest : public ::testing::Test {
protected:
    FormTest() {
        mv2::testing::recordingEquipment().reset();
        engineStart() = {};
        setEngineClock(&clock);
        setWorkingFolder(root.path());
        game = std::make_unique<MV2Game>();
        game->ReadRegistryGlobalData(-1);
        game->ReadRegistryGameData();
        game->GameData->Sport = 0;
        game->GameData->CourseID = 0;
        game->GameData->OwnSlot = 0;
        game->CourseData = std::make_unique<_CourseDataStruct>();
        game->EquipData = std::make_unique<_EquipmentStruct>();
        window = makeWindow();
        engineStart().renderWindow = window;
        form = std::make_unique<CMovantrisForm>();
    }
    // The form goes first, while the game, window and clock it was built over still exist. Bikes
    // owns nothing, so it is only dropped, and the engine's clock is unset before the clock member
    // dies.
    ~FormTest() override {
        form.reset();
        game->Bikes = nullptr;
        game.reset();
        setEngineClock(nullptr);
        setWorkingFolder({});
        engineStart() = {};
    }

    mv2::window::HWND makeWindow() {
        mv2::window::registerClass({"FormTestWindow", mv2::window::defWindowProc, 0});
        mv2::window::CreateWindowParams params;
        params.className = "FormTestWindow";
        params.style = mv2::window::WS_OVERLAPPEDWINDOW;
        return mv2::window::createWindow(params);
    }
    void withFrameTimer() { game->FrameTimer = std::make_unique<FrameTimer>(false, clock); }
    // Riders in slots 0 .. count-1.
    void withRiders(int count) {
        for (int i = 0; i < count; ++i) bikes[static_cast<std::size_t>(i)] = riderAt(i);
        game->Bikes = bikes.data();
        game->GameData->NumBikes = count;
    }
    // Only the address counts: a single long lies behind it, so reading a rider's field through
    // this pointer would be undefined.
    EIBike* riderAt(int i) { return reinterpret_cast<EIBike*>(&riderStandIns[static_cast<std::size_t>(i)]); }

    void keyDown(int vk, mv2::window::LPARAM lParam = 1) { form->OnKeyDown(vk, lParam); }
    // In a Windows key message, bits 30 and 31 are both set on a release; the scan code bits stay
    // 0 here.
    void keyUp(int vk, mv2::window::LPARAM lParam = static_cast<int32_t>(0xC0000001u)) { form->OnKeyUp(vk, lParam); }
    void typeKeys(const char* keys) {
        for (const char* k = keys; *k; ++k) keyUp(*k);
    }

    mv2::testing::TempDataRoot root;
    mv2::testing::FakeClock clock{5000};
    // Must stay declared after clock, which it is constructed from.
    mv2::window::WindowSystem windows{mv2::window::WindowSystem::Mode::Headless, clock};
    std::unique_ptr<MV2Game> game;
    mv2::window::HWND window = nullptr;
    std::unique_ptr<CMovantrisForm> form;
    std::array<EIBike*, 32> bikes{};
    std::array<long, 32> riderStandIns{};
};

}  // namespace mv2::core::testing
