#pragma once

#include "engine/mp/records.h"
#include "mainapp/src/engine/engine_library.h"
#include "platform/window/win32_types.h"

namespace mv2::mainapp {

// The main program's side of the engine: its engine runs on the program's own
// render window, starts once in UI mode for the menus and switches between UI
// mode and a ride on that window. During a ride the window's procedure is the
// program's ride procedure, which hands the engine's messages on to the engine's
// own (MainWndProc) with the program's differences: the mouse goes to the menus
// while the pointer is over an in-game item, activation does not stop the frames,
// and after a frame that ended the ride message 2025 goes to the program window.
// One per process (the ride procedure finds it); user-interface thread only.
class EngineInterface {
public:
    using HWND = mv2::window::HWND;

    // The menus' callbacks the engine calls: frame during loading, device
    // release, camera resize, show (1) or hide (0) the in-game items.
    struct MenuCallbacks {
        void (*frame)() = nullptr;
        void (*release)() = nullptr;
        void (*resize)() = nullptr;
        void (*showInGameMenus)(int show) = nullptr;
    };
    struct MouseCallbacks {
        bool (*pointerOverMenu)() = nullptr;
        void (*move)(int x, int y) = nullptr;
        void (*buttonDown)(int button) = nullptr;
        void (*buttonUp)(int button) = nullptr;
    };

    explicit EngineInterface(EngineLibrary& engine);
    ~EngineInterface();
    EngineInterface(const EngineInterface&) = delete;
    EngineInterface& operator=(const EngineInterface&) = delete;

    static EngineInterface* current();
    EngineLibrary& library() { return engine_; }

    // UI mode: subsystem 1 takes mode `mode` of the second adapter, 0 of the
    // first. The engine window (the same window on a failed start, torn down).
    HWND MV2KT_EngineStartUI(HWND window, HWND parent, int subsystem, int mode, int sport);
    void MV2EnginePrepForUIToggle();
    // -1: back to UI mode (1 when the engine serves the menus again, 0 when it has
    // no render object to serve them with). Otherwise a ride on the window: its
    // procedure becomes the program's ride procedure and timer 1 brings a frame
    // every 10 ms (0). A ride that did not start has handed the window back with
    // message 2025, as its end does.
    int MV2EngineToggleUIMode(HWND window, HWND parent, int sport);
    int MV2EngineEndUI(bool deleteEngine);
    int MV2EngineGetNumVidAdapters(HWND window);
    void MV2SetHikariFunctions(const MenuCallbacks& callbacks) { menuCallbacks_ = callbacks; }
    void MV2SetHikariMouseFunctions(const MouseCallbacks& callbacks) { mouseCallbacks_ = callbacks; }
    int MV2KT_GetLoadingProgress() const;

    // ---- the race session ----
    bool MV2EngineMPStartHost(bool host, bool localRider, const char* address, int port, int sport);
    bool MV2KT_MPEndSession();
    // The race start time (minutes after midnight) of the session's host.
    void MV2KT_MPSetStartTime(int minutes);
    int MV2KT_MPGetMySlot();
    void MV2KT_MPApplyHostSettings(const mv2::mp::MV2SessionData& session);

    bool UIMode() const { return uiMode_; }
    bool EquipmentStarted() const { return equipmentStarted_; }
    HWND engineWindow() const { return engineWindow_; }

    // The ride's window procedure (the program's MainWndProc).
    static mv2::window::LRESULT RideWndProc(HWND hwnd, mv2::window::UINT message, mv2::window::WPARAM wParam,
                                            mv2::window::LPARAM lParam);

    // The session's course 17 is the exhibit course: its host settings switch the exhibit mode on.
    static constexpr int kExhibitCourse = 17;

private:
    mv2::window::LRESULT rideMessage(HWND hwnd, mv2::window::UINT message, mv2::window::WPARAM wParam,
                                     mv2::window::LPARAM lParam);
    bool pointerOverMenu() const { return mouseCallbacks_.pointerOverMenu && mouseCallbacks_.pointerOverMenu(); }
    bool fullScreen() const;

    EngineLibrary& engine_;
    bool uiMode_ = true;
    HWND engineWindow_ = nullptr;
    HWND programWindow_ = nullptr;
    int buildSport_ = 0;
    bool equipmentStarted_ = false;
    bool loading_ = false;
    int loadingProgress_ = 0;
    int cursorCount_ = 0;
    bool sessionStarted_ = false;
    bool rideEndPosted_ = false;
    MenuCallbacks menuCallbacks_;
    MouseCallbacks mouseCallbacks_;
};

// The message the engine's end of a ride posts to the program window.
inline constexpr mv2::window::UINT kRideEndedMessage = 2025;
// The timer that brings a ride's frames, and its period.
inline constexpr uintptr_t kRideTimerId = 1;
inline constexpr uint32_t kRideTimerMs = 10;
// The loading progress of a ride that is ready.
inline constexpr int kRideReady = 101;

}  // namespace mv2::mainapp
