// The engine object's way from a ride's settings to its start and back: the
// rendering device's start before a course loads, the loading screen and the course
// with its riders, overlays and motorcycles, and the end of a ride.

#include "engine/core/course_description.h"
#include "engine/core/debug_log.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/course_riders.h"
#include "engine/core/form/course_world_access.h"
#include "engine/core/form/engine_mp_services.h"
#include "engine/core/form/motorcycle_splines.h"
#include "engine/core/mv2_game.h"
#include "engine/core/status_events.h"
#include "engine/core/working_folder.h"
#include "engine/mp/mp_manager.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/camera_control.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_overlay.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/scene_object.h"
#include "engine/world/shader_pipeline.h"
#include "engine/world/shader_pipeline_projected_shadow.h"
#include "engine/world/shadow_maps.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

#include <filesystem>

namespace {

constexpr const char* kSourceName = ".\\ClassBuilder\\MV2Game";
constexpr uint64_t kLoadingKeepAliveMs = 15000;
constexpr int32_t kNoCourseWorld = 1;  // LoadCourse's result when the course world did not load
constexpr int kPolarLogoCourse = 19;
constexpr int kRunCourseWithoutLogo = 9;
constexpr int kRunSport = 1;
constexpr float kLeadMotorcycleAhead = 15.0f;
constexpr float kMotorcycleSideOffset = 4.0f;
constexpr float kShaderAmbient = 0.1f;
// In the order of CountdownOverlays, whose index also picks the rectangle of the layout.
const char* const kCountdownImages[4] = {"3", "2", "1", "go"};

// The course's scripts sit beside its main file: the folder, the scripts in it and
// the main file's name without its extension.
void setScriptPaths(_GameStruct& game, const std::string& mainFile) {
    // A main file resolved to /c/Alps/Main.bsp gives the folder /c/Alps/ and the course file name
    // Main. The folder must end in a slash because the script names are appended to it directly.
    const std::filesystem::path main = mv2::core::workingFile(mainFile.c_str());
    std::string folder = main.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    game.CourseFolder = folder;
    game.TriggerScriptPath = folder + "Triggers.gm";
    game.PedScriptPath = folder + "Peds.gm";
    game.CourseFileName = main.stem().string();
}

EICamera* deviceCamera() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device ? device->camera.get() : nullptr;
}

mv2::gpu::Camera* renderCamera() {
    EICamera* camera = deviceCamera();
    return camera ? camera->GetRwCamera() : nullptr;
}

// The size of the raster the scene and its overlays draw into, 0 x 0 without one.
std::pair<int, int> rasterSize() {
    mv2::gpu::Camera* camera = renderCamera();
    if (!camera || !camera->raster) return {0, 0};
    return {camera->raster->width(), camera->raster->height()};
}

// Gives up the overlay's ownership: whoever stores the pointer must delete it, as LoadCourse does
// for the loading screen and Shutdown for the countdown and the logo. It is null when no overlay
// could be made.
EIOverlay* makeOverlay(const mv2::gpu::Rect& rect, const char* image, const char* mask, const char* folder) {
    return EIOverlay::Create(0, rect, image, mask, folder, renderCamera()).release();
}

// The Kardosa image fills the raster. The ordinary one is a square as high as the raster and
// centred: at 1920 x 1080 it is 1080 wide and begins at x = 420.
void makeLoadingOverlay(MV2Game& engine, bool kardosa) {
    const auto [w, h] = rasterSize();
    if (kardosa)
        engine.LoadingOverlay = makeOverlay({0, 0, w, h}, "LoadingKardosa", nullptr, "./Textures/");
    else
        engine.LoadingOverlay = makeOverlay({(w - h) / 2, 0, h, h}, "Loading", "Loadingm", "./Textures/");
}

void makeCountdownAndLogo(MV2Game& engine) {
    const auto [w, h] = rasterSize();
    const _GameStruct& game = *engine.GameData;
    const mv2::world::RideOverlayLayout layout = mv2::world::LayOutRideOverlays(w, h, 0, false);
    for (int i = 0; i < 4; ++i)
        engine.CountdownOverlays[i] = makeOverlay(layout.countdown[i], kCountdownImages[i], nullptr, "./textures/");
    // Each division drops its remainder, so the order of the factors matters. At 1920 x 1080 a
    // seventh of the height is 154; the watermark becomes 102 high and 306 wide, and its corner
    // lies at 1609, 973, which leaves 5 pixels to the right and below.
    const int seventh = h / 7;
    if (game.CourseID == kPolarLogoCourse) {
        const int logoH = seventh * 8 / 3, logoW = (w / 7) * 6 / 3;
        engine.CircleLogo =
            makeOverlay({w - 5 - logoW, h - 5 - logoH, logoW, logoH}, "Polar_CS600", nullptr, "./textures/");
    } else if (!(game.Sport == kRunSport && game.CourseID == kRunCourseWithoutLogo)) {
        const int logoH = seventh * 2 / 3, logoW = 3 * logoH;
        engine.CircleLogo =
            makeOverlay({w - 5 - logoW, h - 5 - logoH, logoW, logoH}, "Watermark", "WatermarkM", "./textures/");
    }
}

// Has to follow the creation of the riders, since it goes over the bikes that exist now; a bike
// added later would not get the pipeline from here. A course with shader shadows does not use it,
// whatever the global setting says.
void startShaderPipeline(MV2Game& engine) {
    const _CourseDataStruct& course = *engine.CourseData;
    const _GlobalDataStruct& global = *engine.GlobalData;
    if (course.ShaderShadows || !global.UseShaderPipeline) return;
    EIShaderPipeline* pipeline = EIShaderPipeline::Instance();
    if (!pipeline) return;
    pipeline->Initialize();
    pipeline->SetLightColour(course.SunRed / 255.0f, course.SunGreen / 255.0f, course.SunBlue / 255.0f);
    // SetLightColour is given only the three colour parts, scaled from 0..255 to 0..1, so the
    // fourth is written separately.
    pipeline->lightColour[3] = kShaderAmbient;
    for (int i = 0; i < engine.GameData->NumBikes; ++i) {
        EIBike* bike = MV2Game::GetBike(i);
        if (!bike) continue;
        EIShaderPipeline::ApplyToClump(bike->vehicleClump.get());
        EIShaderPipeline::ApplyToClump(bike->riderClump.get());
    }
}

// The motorcycle that leads the race (or the exhibit's, which leads the user unseen).
EISceneObject* makeMotorcycle(MV2Game& engine, bool lead) {
    // Expects the course world and the riders to be in place, because it reads the own slot, the
    // spline and the collision world. The caller owns the result.
    _GameStruct& game = *engine.GameData;
    const _CourseDataStruct& course = *engine.CourseData;
    auto* motorcycle =
        new EISceneObject(&game, MV2Game::GetEI(), "./Props/Motorcycle_Main.dff", "./Props/Textures/", false);
    // A missing model gives no motorcycle: the caller stores null and the ride goes on without
    // one.
    if (!motorcycle->clump) {
        delete motorcycle;
        return nullptr;
    }
    if (lead && !course.NoLightmaps && !course.ShaderShadows)
        motorcycle->CreateShadow(game.SunLight.get(), game.SecondLight.get());
    motorcycle->banks = true;
    motorcycle->SetPlayOnce(false);
    motorcycle->AddToRenderList(lead);
    // A preview or a ride without riders has own slot -1; slot 0 then supplies the spline and the
    // length.
    const int own = std::max(game.OwnSlot, 0);
    motorcycle->path = mv2::core::CourseSplineForBike(engine, own);
    motorcycle->pathLength = engine.GetCourseLength(own);
    motorcycle->collisionWorld = mv2::core::CourseCollisionWorld(engine);
    if (motorcycle->collisionWorld && motorcycle->clump) motorcycle->collisionWorld->addClump(*motorcycle->clump);
    // Pass side 1 puts the lead motorcycle at -4, side 3 on the spline itself and any other value
    // at +4. The exhibit's motorcycle stays at 0.
    motorcycle->lateralOffset = !lead                  ? 0
                                : course.PassSide == 1 ? -kMotorcycleSideOffset
                                : course.PassSide == 3 ? 0
                                                       : kMotorcycleSideOffset;
    // With StartFeet at 100 the lead motorcycle counts from 115 and the exhibit's from 100, while
    // MotorcycleStartPlace below puts the frame of either at 110.
    motorcycle->pathDistance = game.StartFeet + (lead ? kLeadMotorcycleAhead : 0);
    if (mv2::scene::Frame* frame = motorcycle->clump->frame()) {
        // The path and its length must be set by now, as MotorcycleStartPlace takes them over on a
        // course without sections. The frame goes along the spline first, then sideways, and to
        // the ground last, because the ground height depends on where it ended up.
        const mv2::core::MotorcyclePlace place = mv2::core::MotorcycleStartPlace(engine, *motorcycle, own);
        EngineImplementation::PositionFrameOnSpline(frame, place.spline, place.length, place.distance, place.offset,
                                                    false, true);
        EngineImplementation::TranslateFrameAlongAxis(frame, motorcycle->lateralOffset, 0);
        if (motorcycle->collisionWorld) mv2::world::PlaceFrameOnGround(frame, motorcycle->collisionWorld, 0, true);
    }
    return motorcycle;
}

}  // namespace

// Gets the settings and the rendering device ready for LoadCourse. With settingsOnly it ends once
// the device has started and leaves the course description and the script paths alone.
bool MV2Game::PreLoadCourse(mv2::window::HWND window, int videoMode, const char* modeText, bool settingsOnly) {
    EngineImplementation* device = GetEI();
    if (window) {
        HostWindow = window;
        if (!device->window) device->window = window;
    }
    // Only records that are not there yet are read, so settings already held in memory are kept.
    // The characters and the equipment may still be missing after this; SetCourseDataAndLoadFiles
    // checks the characters itself.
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
    // Mode -1 starts on the current device without listing the adapters. For any other mode the
    // list must succeed first, and the wide aspect ratio is set before the device starts.
    if (videoMode == -1) {
        started = device->StartOnCurrentDevice(!settingsOnly);
    } else if (device->EnumDisplayAdaptersAndResolutions(false, true)) {
        if (GameData->WideAspectRatio) device->SetWideAspectRatio();
        started = device->InitializeAndStart(videoMode, modeText, !settingsOnly);
        // The adapter's name is compared only after a successful start. A new name is stored and
        // written out; the same name only sets the flag in memory.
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

    // A course the catalogue does not describe has no world to ride: the start ends.
    if (!ReadCourseDescription(CourseData.get(), GameData.get(), GameData->Sport, GameData->CourseID)) {
        WriteDebugLog("MV2Game::PreLoadCourse() the course has no description in Courses.txt.", kSourceName, __LINE__,
                      false, 0, true);
        return false;
    }
    // Comes after the description has been found, since the main file's path is taken from
    // CourseData.
    setScriptPaths(*GameData, CourseData->BSP);
    return true;
}

// Loading holds up the thread that normally runs the message loop, so each progress report also
// does that loop's work: it keeps the multiplayer session alive, empties the message queue and
// then draws. A long step without a report leaves all three waiting.
void MV2Game::DisplayLoadingScreenStatus(int percent, const char* text) {
    if (mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance()) {
        const uint64_t now = mv2::core::engineTimeMs();
        // After a send at 20000 ms, a report at 35000 does not send yet and one at 35001 does. The
        // interval is tested only here, so it is a minimum and not a fixed beat.
        if (now - LoadingKeepAliveTime > kLoadingKeepAliveMs) {
            manager->SendOwnLiveState();
            manager->ProcessPackets();
            mv2::core::SyncMultiplayerRecords();
            LoadingKeepAliveTime = now;
        }
    }
    mv2::window::Msg msg;
    while (mv2::window::peekMessage(msg, nullptr, 0, 0, mv2::window::PM_REMOVE)) {
        // Timers wait for the ride. A quit is kept for the ride's loop, which then ends.
        if (msg.message == mv2::window::WM_QUIT) {
            // Removing the message takes the quit out of the queue, so it is remembered with its
            // code and LoadCourse posts it again at the end. If several arrive, the last code
            // counts.
            quitDuringLoading_ = true;
            quitCode_ = static_cast<int>(msg.wParam);
            continue;
        }
        // The message is dropped, not put back; a window timer that is still set will send
        // another.
        if (msg.message == mv2::window::WM_TIMER) continue;
        mv2::window::translateMessage(msg);
        mv2::window::dispatchMessage(msg);
    }
    EICamera* camera = deviceCamera();
    if (!camera || !GameData) return;
    const std::string name = CourseData ? CourseData->DisplayName : std::string();
    // A course named Alps with the text Riders shows "Alps: Riders". Without a name the text
    // stands alone, and a null text counts as empty.
    const std::string shown = name.empty() ? std::string(text ? text : "") : name + ": " + (text ? text : "");
    const auto& c = GameData->BackgroundColour;
    camera->DisplayLoadingScreenStatus(percent, shown.c_str(), LoadingOverlay, {c.red, c.green, c.blue, c.alpha},
                                       EngineImplementation::GetInstance()->window);
}

// Returns 0 unless a course was to be loaded and no terrain came of it. Kardosa mode without its
// course setting loads nothing and also returns 0.
int MV2Game::LoadCourse(mv2::window::HWND window) {
    // Made once and held until Shutdown, so it covers the ride as well as the loading.
    if (!PowerSettingsGuard) PowerSettingsGuard = std::make_unique<::PowerSettingsGuard>();
    LoadResult = 0;
    quitDuringLoading_ = false;
    const bool kardosa = GlobalData && GlobalData->KardosaMode;
    // Must exist before the first progress report, which passes it to the camera for drawing.
    makeLoadingOverlay(*this, kardosa);
    DisplayLoadingScreenStatus(0, "");
    mv2::window::setCursor(mv2::window::CursorShape::Wait);
    if (window) {
        mv2::window::showWindow(window, mv2::window::SW_SHOW);
        mv2::window::updateWindow(window);
    }
    if (kardosa && !ExhibitVideo) {
        DisplayLoadingScreenStatus(0, "");
        DisplayLoadingScreenStatus(0, "");
    }
    if (!kardosa || GlobalData->KardosaLoadCourse) {
        // Frames that come while the course loads are menu frames.
        auto& start = mv2::core::engineStart();
        // While this is set, PrepRender only begins the camera: no jump dialog, no layout and no
        // camera movement can touch a half-loaded course. The earlier value is put back because
        // the mode may already have been on.
        const bool wasMenuMode = start.uiMode;
        start.uiMode = true;
        DisplayLoadingScreenStatus(0, "");
        SetCourseDataAndLoadFiles();
        start.uiMode = wasMenuMode;
        // A course whose world did not load is not ridden: the start tears down.
        if (!Terrain) LoadResult = kNoCourseWorld;
    }
    delete LoadingOverlay;
    // DisplayLoadingScreenStatus hands this pointer to the camera, so it must not keep the address
    // of the deleted overlay.
    LoadingOverlay = nullptr;
    mv2::window::setCursor(mv2::window::CursorShape::Arrow);
    WriteDebugLog("MV2Game::LoadCourse() 1. After loading course.", kSourceName, __LINE__, false, 0, true);

    // A preview has no countdown and no logo.
    if (GameData && !GameData->PreviewMode) makeCountdownAndLogo(*this);
    if (CourseData && GlobalData) startShaderPipeline(*this);
    // The result goes only into the log and does not change LoadResult. A ride for which no logo
    // is made can therefore be logged as BAD although its course loaded.
    const bool overlaysOk =
        std::all_of(CountdownOverlays.begin(), CountdownOverlays.end(), [](EIOverlay* o) { return o != nullptr; }) &&
        CircleLogo;
    WriteDebugLog(overlaysOk ? "MV2Game::LoadCourse() 2. Countdown and watermark overlays are ok."
                             : "MV2Game::LoadCourse() 2. Countdown and watermark overlays are BAD.",
                  kSourceName, __LINE__, false, 0, true);
    // Posted after the last progress report; any earlier and the loop in
    // DisplayLoadingScreenStatus would take it out of the queue again.
    if (quitDuringLoading_) mv2::window::postQuitMessage(quitCode_);
    return LoadResult;
}

// Each step builds on the one before: the description goes into the game record, the world is
// loaded, the riders are put into it and the motorcycles read the own slot. With a record missing
// it returns at once, and LoadCourse notices only if there is no terrain.
void MV2Game::SetCourseDataAndLoadFiles() {
    OwnSpeed = 0;
    if (!GameData || !CourseData || !GlobalData || !CharacterData) return;
    CopyCourseDescriptionToGameData(CourseData.get(), GameData.get());
    // A course world that does not load leaves a ride without riders, as logged.
    mv2::core::LoadCourseWorld(*this);
    // The first character entry is marked as a loaded pacer before the riders are created,
    // whatever the stored record held.
    _GameStruct& game = *GameData;
    (*CharacterData)[0].Pacer = true;
    (*CharacterData)[0].Loaded = 1;
    if (Terrain && !game.PreviewMode) {
        mv2::core::CreateRiders(*this);
    } else {
        // Without riders nobody is followed, which makes PrepRender move the free camera.
        game.OwnSlot = -1;
        game.FollowedRider = 0;
    }
    if (CourseData->Motorcycle) LeadMotorcycle = makeMotorcycle(*this, true);
    if (GlobalData->KardosaMode) KardosaMotorcycle = makeMotorcycle(*this, false);
    // Stays behind the motorcycles, which still read the course record for their side and shadow.
    DeleteAllocatedCourseData(CourseData.get());
    mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    if (manager && GlobalData->GSSpectator && !GlobalData->GSGameSpyLaunched) {
        manager->RequestAvatarData(0);
        mv2::core::SyncMultiplayerRecords();
    }
    WriteDebugLog("MV2Game::SetCourseDataAndLoadFiles() => Done!", kSourceName, __LINE__, false, 0, true);
}

// Takes the ride down from its objects to the world and then the device. The owned pointers are
// set to null after deletion, so a second call finds nothing left to delete, and the settings
// records themselves stay for the next ride.
void MV2Game::Shutdown(bool keepDevice) {
    PowerSettingsGuard.reset();
    mv2::core::DeletePeloton(*this);
    if (GlobalData && GlobalData->KardosaMode) {
        DeregisterStatusEventSource();
        WriteRegistryGlobalData(false);
    }
    EIShadowMaps::DestroyInstance();
    EIShaderPipeline::DestroyInstance();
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
        // The chase camera starts the next ride at index 1 in peloton mode and at 0 otherwise.
        GameData->ChaseCamIndex = GlobalData && GlobalData->PelotonMode ? 1 : 0;
        GameData->ShowStartMessage = true;
    }
    CountdownShown.fill(false);
    delete KardosaMotorcycle;
    KardosaMotorcycle = nullptr;
    delete LeadMotorcycle;
    LeadMotorcycle = nullptr;
    if (Bikes) {
        // Read before NumBikes is zeroed below, and the loop also stops at kMaxRiders; empty slots
        // are skipped.
        const int count = GameData ? GameData->NumBikes : 0;
        for (int i = 0; i < count && i < mv2::riders::kMaxRiders; ++i) {
            EIBike* bike = Bikes[i];
            if (!bike) continue;
            // The user's history is saved before the bike is deleted and needs the race time, so
            // FrameTimer must not be reset until this loop is done.
            if (bike->controlMode == BikeControlMode::OwnRider && FrameTimer)
                bike->SaveHistory("temp.m2p", FrameTimer->raceTime);
            delete bike;
            Bikes[i] = nullptr;
        }
        delete[] Bikes;
        Bikes = nullptr;
        if (GameData) GameData->NumBikes = 0;
    }
    EIProjectedShadow::DestroySharedCameras();
    mv2::core::UnloadCourseWorld(*this);
    FrameTimer.reset();
    if (CourseData) mv2::core::FreeCourseTextsAndLists(CourseData.get());
    RenderList.clear();
    if (EngineImplementation* device = EngineImplementation::GetInstance()) {
        // Either way the device comes last, after the overlays, bikes and world that were made
        // with it have been deleted.
        if (keepDevice)
            device->ReleaseResources();
        else
            device->Stop(false);
    }
}
