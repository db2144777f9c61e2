// The engine object's way from a ride's settings to its start and back: the
// rendering device's start before a course loads, the ride's scene frame, and the
// end of a ride. The course world, the riders and the overlays of a loaded course
// join these steps where they are made and freed.

#include "engine/core/course_description.h"
#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/core/status_events.h"
#include "engine/core/working_folder.h"
#include "engine/world/ei_overlay.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/scene_object.h"

#include <filesystem>

namespace {

constexpr const char* kSourceName = ".\\ClassBuilder\\MV2Game";

// The course's scripts sit beside its main file: the folder, the scripts in it and
// the main file's name without its extension.
void setScriptPaths(_GameStruct& game, const std::string& mainFile) {
    const std::filesystem::path main = mv2::core::workingFile(mainFile.c_str());
    std::string folder = main.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    game.CourseFolder = folder;
    game.TriggerScriptPath = folder + "Triggers.gm";
    game.PedScriptPath = folder + "Peds.gm";
    game.CourseFileName = main.stem().string();
}

}  // namespace

bool MV2Game::PreLoadCourse(mv2::window::HWND window, int videoMode, const char* modeText, bool settingsOnly) {
    EngineImplementation* device = GetEI();
    if (window) {
        HostWindow = window;
        if (!device->window) device->window = window;
    }
    if (!GlobalData) ReadRegistryGlobalData(-1);
    if (!PersonalData) ReadRegistryPersonalData(1);
    if (!GameData) ReadRegistryGameData();
    if (!CourseData) ReadRegistryCourseData(nullptr);
    if (!CharacterData) ReadRegistryCharacterData();
    if (!EquipData) ReadRegistryEquipmentData();
    if (!GlobalData || !PersonalData || !GameData || !CourseData) return false;

    GameData->Drafting = CourseData->Drafting;
    GameData->LiveDraftingOnly = CourseData->LiveDraftingOnly;
    GameData->StartAlt = CourseData->StartAlt;
    device->hudLines.sport = GameData->Sport;
    device->hudLines.TakePersonalSwitches(GameData->Sport, *PersonalData);

    bool started = false;
    if (videoMode == -1) {
        started = device->StartOnCurrentDevice(!settingsOnly);
    } else if (device->EnumDisplayAdaptersAndResolutions(false, true)) {
        if (GameData->WideAspectRatio) device->SetWideAspectRatio();
        started = device->InitializeAndStart(videoMode, modeText, !settingsOnly);
        if (started && device->adapterName != GlobalData->VidCardName) {
            GlobalData->VidCardUnchanged = false;
            GlobalData->VidCardName = device->adapterName;
            WriteRegistryGlobalData(false);
        } else if (started) {
            GlobalData->VidCardUnchanged = true;
        }
    }
    if (!started) return false;
    if (settingsOnly) return true;

    if (!ReadCourseDescription(CourseData.get(), GameData.get(), GameData->Sport, GameData->CourseID)) return true;
    setScriptPaths(*GameData, CourseData->BSP);
    return true;
}

int MV2Game::LoadCourse(mv2::window::HWND) {
    if (!PowerSettingsGuard) PowerSettingsGuard = std::make_unique<::PowerSettingsGuard>();
    LoadResult = 0;
    WriteDebugLog("MV2Game::LoadCourse() 1. After loading course.", kSourceName, __LINE__, false, 0, true);
    return LoadResult;
}

void MV2Game::Shutdown(bool keepDevice) {
    PowerSettingsGuard.reset();
    if (GlobalData && GlobalData->KardosaMode) {
        DeregisterStatusEventSource();
        WriteRegistryGlobalData(false);
    }
    delete ExhibitVideo;
    ExhibitVideo = nullptr;
    delete CircleLogo;
    CircleLogo = nullptr;
    for (EIOverlay*& overlay : CountdownOverlays) {
        delete overlay;
        overlay = nullptr;
    }
    if (GameData) {
        GameData->ChaseCamSwitchTime = 0;
        GameData->ChaseCamIndex = GlobalData && GlobalData->PelotonMode ? 1 : 0;
        GameData->ShowStartMessage = true;
    }
    CountdownShown.fill(false);
    delete KardosaMotorcycle;
    KardosaMotorcycle = nullptr;
    delete LeadMotorcycle;
    LeadMotorcycle = nullptr;
    FrameTimer.reset();
    if (CourseData) mv2::core::FreeCourseTextsAndLists(CourseData.get());
    RenderList.clear();
    if (EngineImplementation* device = EngineImplementation::GetInstance()) {
        if (keepDevice)
            device->ReleaseResources();
        else
            device->Stop(false);
    }
}
