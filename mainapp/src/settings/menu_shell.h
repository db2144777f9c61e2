#pragma once

#include <string>

namespace mv2::mp {
struct MV2PlayerRecord;
struct MV2SessionData;
}  // namespace mv2::mp

namespace mv2::mainapp {

// What the menus' settings code and requests ask of the program around them: the
// menus' channel (the Flash bridge and its state), the windows the program shows,
// the menu frame's state they change, and the race session of the engine.
class MenuShell {
public:
    virtual ~MenuShell() = default;

    // ---- the menus ----
    // The menus are started (their manager exists); nothing is sent while they are not.
    virtual bool MenusStarted() const = 0;
    // The main menu page exists.
    virtual bool MainControlExists() const = 0;
    // Every setting has been pushed once since the menus started.
    virtual bool MenusReady() const = 0;
    virtual void SetMenusReady() = 0;
    // One message to the menus; false when the page did not take it.
    virtual bool SendToFlash(const std::string& xml) = 0;

    // ---- the program's windows ----
    virtual void SetWaitCursor(bool wait) = 0;
    // The please-wait window, made once and kept.
    virtual void ShowPleaseWait() = 0;
    virtual void HidePleaseWait() = 0;
    // A message box of the menus (icon 16 error, 48 warning, 64 information).
    virtual void ShowMessageBox(const std::string& message, int icon, const std::string& title) = 0;
    // A question on the render window with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& question, const std::string& title) = 0;
    // The online services' agreement, modal; true when the rider accepted it.
    virtual bool ShowOnlineAgreement() = 0;
    // The engine's folder dialog: 1 and the folder when one was chosen.
    virtual int DoFolderDialog(const std::string& title, const std::string& startFolder, std::string& chosen) = 0;
    // A document or address opened by the desktop (never through a shell).
    virtual void OpenWithDesktop(const std::string& target) = 0;
    // The updater of the installation, started in its folder.
    virtual void StartUpdater(const std::string& folder) = 0;
    // The menus' own calls.
    virtual void InjectKeyEvent(unsigned message, unsigned long wParam, long lParam) = 0;
    virtual void ShowInGameMenus(bool expand) = 0;

    // ---- the menu frame's state ----
    virtual int& QueuedUIEvent() = 0;
    virtual bool& MenuStartPending() = 0;
    virtual bool& AfterRidePending() = 0;
    virtual bool& VideoModeChanged() = 0;
    // The adapter and mode the next video mode change takes.
    virtual void RequestVideoMode(int subsystem, int mode) = 0;
    // 0 idle, 1 connecting, 2 staging, 3 race started from the staging room, 5 join requested.
    virtual int& LiveRacingJoinState() = 0;
    // The session record of the staging room and its 32 players.
    virtual mp::MV2SessionData& StagingSession() = 0;
    virtual const mp::MV2PlayerRecord* StagingPlayers() const = 0;
    // The program was started for a LAN peloton.
    virtual bool PelotonLAN() const = 0;

    // ---- the engine's race session ----
    virtual bool MPStartHost(bool host, bool localRider, const char* address, int port, int sport) = 0;
    virtual void MPApplyHostSettings(const mp::MV2SessionData& session) = 0;
    virtual void MPEndSession() = 0;
    virtual void MPSetStartTime(int minutes) = 0;
};

// The menu frame's queued events.
inline constexpr int kQuitEvent = 21;
inline constexpr int kChangeVideoModeEvent = 31;
inline constexpr int kEnterRideEvent = 32;
inline constexpr int kMainMenuEvent = 33;
inline constexpr int kEnterRideNextFrameEvent = 35;
inline constexpr int kNoEvent = 36;

// The wait cursor for a scope.
class WaitCursor {
public:
    explicit WaitCursor(MenuShell& shell) : shell_(shell) { shell_.SetWaitCursor(true); }
    ~WaitCursor() { shell_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    MenuShell& shell_;
};

}  // namespace mv2::mainapp
