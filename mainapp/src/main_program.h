#pragma once

#include "mainapp/src/command_line.h"
#include "mainapp/src/engine/engine_interface.h"
#include "mainapp/src/engine/engine_library.h"
#include "mainapp/src/frame/dialogs.h"
#include "mainapp/src/frame/splash_screen.h"
#include "mainapp/src/menu_interface.h"
#include "mainapp/src/skel/skeleton_events.h"
#include "platform/window/win32_types.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv2::mainapp {

// The skeleton's own state: its window, the quit flag and the input rules of the
// render window.
struct SkeletonState {
    std::string title = "RenderWare Application";
    int width = 0, height = 0;
    bool quit = false;
    bool keyboardAttached = false, mouseAttached = false;
    mv2::window::HWND window = nullptr;
    float lastMouseX = 0, lastMouseY = 0;
    bool windowReady = false;  // idle and timer events run only while set
    bool active = true;        // the last WM_ACTIVATE
    bool mouseSeen = false;    // the first move after a pointer placement makes no event
    int16_t wheelAccumulator = 0;
    bool sizeUnlocked = true;  // clear: a WM_SIZE to another size puts the window back
    bool hasSavedRect = false;
    mv2::window::Rect savedRect;       // outer, taken at every accepted WM_SIZE
    int subsystem = 0, videoMode = 0;  // the engine's current adapter and mode
};

// The program's state that the menu frame, the hand-over and the menus share.
struct ProgramState {
    bool RideActive = false;        // the engine owns the window
    bool MenusActive = false;       // the menu frame updates and draws the menus
    bool MenuStartPending = true;   // the menus' engine start, or the after-ride step, is due
    bool AfterRidePending = false;  // the after-ride step is due
    int QueuedUIEvent = rsNOEVENT;  // the one event queued for the next menu frame
    void* uiCamera = nullptr;       // the engine's camera the menus are drawn with; null when absent
    int requestedSubsystem = 0, requestedVideoMode = 0;
    bool videoModeChanged = false;
    std::string versionText;
    bool firstFrameTrace = false;
    // From the command line.
    bool windowed = false, flashDebug = false;
    bool pelotonLAN = false;
};

// The main program's shell: the render window with its procedure and message
// loop, the skeleton's events, the menu and ride modes and the hand-over between
// them, the crash offer, the change of video mode and the engine's menu start.
// One per process (the window procedure finds it); user-interface thread only.
class MainProgram {
public:
    using HWND = mv2::window::HWND;
    // Starts a program with its arguments in a working folder; false when it did not start.
    using ProgramStarter =
        std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingFolder)>;

    struct Setup {
        EngineLibrary* engine = nullptr;
        MenuInterface* menus = nullptr;
        CommandLine commandLine{{}};
        // Where the diagnostics utility and the splash pictures are.
        std::filesystem::path programFolder = ".";
        ProgramStarter startProgram;  // StartProgram when empty
    };

    // This build is the rowing edition's.
    static constexpr int kBuildSport = 2;
    static constexpr uintptr_t kMenuTimerId = 1;
    static constexpr const char* kWindowClass = "RwAppClass";

    explicit MainProgram(Setup setup);
    ~MainProgram();
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;
    static MainProgram* current();

    // ---- the skeleton ----
    // 1 with a render window; 0 in server-only mode, when the window cannot be made
    // or the rider chose the diagnostics utility after an unclean end.
    int StartSkeleton();
    // Until the program quits: the quit message's code (0 when the quit flag ended it).
    int RunMessageLoop();
    // SIGTERM and SIGINT end the loop as a quit message does (the window system's
    // own handlers, made before, are replaced).
    static void QuitOnSignals();
    HWND GetMainWindow() const { return skeleton_.window; }
    int RsEventHandler(int event, void* argument);
    void SetPointerPosition(float x, float y);
    void ReportSkeletonError(const std::string& text);

    // ---- menu and ride modes ----
    // The menu frame: the one set with SetMenuFrame, or the shell's own part of it
    // (the engine's menu start on the first pass, then the menus' frame, their
    // drawing and the queued event).
    void Idle();
    void SetMenuFrame(std::function<void()> frame) { menuFrame_ = std::move(frame); }
    // The engine's start in menu mode; false ends the program.
    bool MenuEngineStart();
    void ProcessNextEvent();
    void RenderFrame();
    void EnterRideMode();
    void ReturnFromRide();
    void MarkReturnFromRide();
    void ChangeVideoMode();
    // The engine's camera, or null while there is none.
    void* GetEngineCamera() const;

    SkeletonState& skeleton() { return skeleton_; }
    ProgramState& state() { return state_; }
    EngineInterface& engineInterface() { return interface_; }
    EngineLibrary& engine() { return *setup_.engine; }
    MenuInterface& menus() { return *setup_.menus; }
    const CommandLine& commandLine() const { return setup_.commandLine; }
    const std::filesystem::path& programFolder() const { return setup_.programFolder; }

    // The start-up windows the application object shows and the shell takes down.
    std::unique_ptr<CSplashScreenEx> splash;
    std::unique_ptr<PleasWaitDlg> pleaseWait;
    void ShowPleaseWait();
    void HidePleaseWait();

    // The diagnostics utility's question after an unclean end.
    static const char* const kCrashQuestion;

private:
    static mv2::window::LRESULT RwMainWndProc(HWND hwnd, mv2::window::UINT message, mv2::window::WPARAM wParam,
                                              mv2::window::LPARAM lParam);
    mv2::window::LRESULT mainWindowMessage(HWND hwnd, mv2::window::UINT message, mv2::window::WPARAM wParam,
                                           mv2::window::LPARAM lParam);
    void onSize(HWND hwnd, int width, int height);
    void onKey(mv2::window::UINT message, mv2::window::LPARAM lParam, mv2::window::WPARAM wParam);
    void onMouseButton(int event, mv2::window::WPARAM wParam, mv2::window::LPARAM lParam);
    int AppEventHandler(int event, void* argument);
    int SkeletonEventHandler(int event, void* argument);
    int HandleMouseEvent(int event, const RsMouseStatus* status);

    bool InitializeApp();
    bool RegisterWindowClass();
    HWND CreateMainWindow();
    int InitializeWindow();
    int OnRenderWareInitialized(HWND window);
    void OnRenderWareTerminate(bool deleteEngine);
    // True when the rider chose the diagnostics utility (and it was started).
    bool OfferDiagnostics();
    bool ResizeUICamera(const mv2::window::Rect* rect);
    void AfterStartStep();
    void raiseCameraSize();

    Setup setup_;
    SkeletonState skeleton_;
    ProgramState state_;
    EngineInterface interface_;
    std::function<void()> menuFrame_;
};

// Starts `program` with `arguments` (no shell) in `workingFolder`; false when it did not start.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& workingFolder);

}  // namespace mv2::mainapp
