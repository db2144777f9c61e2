// Converting the old performance files of a course folder: their samples are
// RenderWare streams, so the engine starts on the host's window in a quiet course
// preview while the files are read, and is ended afterwards.

#include "engine/core/app/engine_app.h"
#include "engine/core/app/main_wnd_proc.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/video_mode_choice.h"
#include "engine/core/mv2_game.h"
#include "engine/core/old_performance_conversion.h"
#include "platform/window/window_api.h"

using namespace mv2::window;

int CMV2EngineApp::ConvertPerformanceFiles(HWND window, int sport, int courseIndex, const char* folder) {
    hostWindow = window;
    if (!window) return 0;
    auto& s = mv2::core::engineStart();
    MV2Game* engine = MV2Game::GetInstance();
    if (!engine) {
        engine = MV2Game::Instance();
        if (!engine) return 0;
        engine->SetMVSessionWindowHandle(window);
    }
    engine->ReadRegistryGlobalData(-1);
    engine->ReadRegistryPersonalData(1);
    engine->ReadRegistryGameData();
    engine->ReadRegistryCourseData(nullptr);
    engine->ReadRegistryCharacterData();
    engine->ReadRegistryEquipmentData();
    mv2::core::PrepareConversionStart(*engine->GameData, *engine->GlobalData, sport, courseIndex);
    s.keyboardSpeed = s.keyboardSteering = true;
    s.deviceType = 0;
    setCursor(CursorShape::Wait);

    // An overlapped window around the client area it has.
    Rect client;
    getClientRect(window, client);
    Rect screen = client;
    Point origin{0, 0};
    clientToScreen(window, origin);
    screen.left += origin.x;
    screen.top += origin.y;
    screen.right += origin.x;
    screen.bottom += origin.y;
    setWindowStyle(window, WS_OVERLAPPEDWINDOW);
    setWindowProc(window, MainWndProc);
    adjustWindowRect(screen, WS_OVERLAPPEDWINDOW);
    setWindowPos(window, HWND_NOTOPMOST, screen.left, screen.top, screen.width(), screen.height(), SWP_FRAMECHANGED);
    s.renderWindow = window;

    if (engine->PreLoadCourse(window, 0, mv2::core::kWindowedModeText, false)) {
        engine->GameData->TriggerScriptPath.clear();
        engine->GameData->PedScriptPath.clear();
        mv2::core::ConvertPerformanceFolder(folder ? folder : "", courseIndex, engine->GlobalData->DataPath);
    }
    Teardown();
    return 1;
}
