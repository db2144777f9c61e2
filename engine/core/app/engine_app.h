#pragma once

#include "engine/core/form/movantris_form.h"
#include "platform/window/win32_types.h"

#include <memory>
#include <string>

// The engine library's application object: one per library, made as the library
// loads. It starts an engine on a host's window or on a window of its own, in UI
// mode (the host keeps its window and menus, the engine only renders) or for a
// ride (the engine takes the window's messages, opens the machine and loads the
// course), runs a ride's message loop, switches an engine between the two modes
// and hands the window back at the end. User-interface thread only.
class CMV2EngineApp {
public:
    CMV2EngineApp();
    virtual ~CMV2EngineApp();
    CMV2EngineApp(const CMV2EngineApp&) = delete;
    CMV2EngineApp& operator=(const CMV2EngineApp&) = delete;

    static CMV2EngineApp& Instance();

    bool InitInstance() { return true; }
    // Starts an engine (uiMode and the registry sport were set by the export). 1
    // when a UI-mode start made its window, else 0: a ride start returns 0 whether
    // it started or not, and one that failed has torn itself down (but where the
    // exhibit's mode check or a missing window stopped it).
    int Start(mv2::window::HWND host, mv2::window::HWND companion, bool generateMode, int sport, int courseIndex);
    // The ride's message loop: until the window's quit, or until the form asks to
    // end once its first frame is done. Frames run back to back while the form is
    // active; otherwise the loop waits for messages (the window's timer brings
    // frames then). Returns 0.
    int RunLoop();
    // Ends a ride or the engine and hands the window back: a ride's window gets the
    // system's default procedure and, 500 ms later, message 2025.
    void Teardown();
    // Ends a ride but keeps the window, its procedure and the rendering device.
    void PrepForUIToggle();
    // Switches a started engine between UI mode (course -1) and a ride on the same
    // window. 1 after a switch to UI mode, else 0.
    int ToggleUIMode(mv2::window::HWND host, mv2::window::HWND companion, int courseArgument);
    // Dispatches every message waiting for the calling thread.
    void PumpMessages();
    // The game loop's step: one menu frame in UI mode, the ride's loop otherwise.
    // False when the ride or the engine has ended (and was torn down).
    bool DoGameLoop();
    // Converts the old performance files of a course folder; 0 without a window.
    int ConvertPerformanceFiles(mv2::window::HWND window, int sport, int courseIndex, const char* folder);
    // The multi-bike hub's start for a group-training session (see StartDirectorEquipment).
    int InitializeForDirector(int readMode);

    std::unique_ptr<CMovantrisForm> form;
    mv2::window::HWND hostWindow = nullptr;

private:
    struct StartPlan;
    void ReadStartRecords(bool generateMode, int sport, int courseIndex, bool toggle);
    void ChooseDevice();
    void ChooseVideoMode(StartPlan& plan, bool toggle);
    bool CheckExhibitVideoMode(const StartPlan& plan);
    bool MakeOrTakeWindow(StartPlan& plan);
    int FinishUIStart(const StartPlan& plan, int adapter);
    int FinishRideStart(const StartPlan& plan, int adapter);
    void LoadScripts();
    void FinishLoadedRide(int capabilityClass);
    void ReportEquipmentStatus(int status);
    // The first steps of the teardown, shared with the UI toggle's preparation.
    void EndRide(bool keepDevice);
    void ShowCursorAgain(bool onlyOutsideExhibit);

    mv2::window::HWND ownWindow_ = nullptr;  // the window a start made for itself
};

// The end-of-ride message the teardown posts to the host's window.
inline constexpr mv2::window::UINT kRideEndedMessage = 2025;
