#pragma once

#include "engine/mp/records.h"
#include "mainapp/src/settings/menu_shell.h"

#include <functional>
#include <string>

namespace mv2::mainapp {

class MainProgram;
class MenuInterface;

// The program around the menus' settings code: the menus' channel is the menu
// pages' interface, the windows are the window layer's, the menu frame's state is
// the program's and the race session is the engine's.
class ProgramMenuShell final : public MenuShell {
public:
    ProgramMenuShell(MainProgram& program, MenuInterface& menus) : program_(program), menus_(menus) {}

    // The staging room's players, as the join steps keep them; none until set.
    void SetStagingPlayers(std::function<const mp::MV2PlayerRecord*()> players) { players_ = std::move(players); }

    bool MenusStarted() const override;
    bool MainControlExists() const override;
    bool MenusReady() const override;
    void SetMenusReady() override;
    bool SendToFlash(const std::string& xml) override;

    void SetWaitCursor(bool wait) override;
    void ShowPleaseWait() override;
    void HidePleaseWait() override;
    void ShowMessageBox(const std::string& message, int icon, const std::string& title) override;
    bool AskYesNo(const std::string& question, const std::string& title) override;
    bool ShowOnlineAgreement() override;
    int DoFolderDialog(const std::string& title, const std::string& startFolder, std::string& chosen) override;
    void OpenWithDesktop(const std::string& target) override;
    void StartUpdater(const std::string& folder) override;
    void InjectKeyEvent(unsigned message, unsigned long wParam, long lParam) override;
    void ShowInGameMenus(bool expand) override;

    int& QueuedUIEvent() override;
    bool& MenuStartPending() override;
    bool& AfterRidePending() override;
    bool& VideoModeChanged() override;
    void RequestVideoMode(int subsystem, int mode) override;
    int& LiveRacingJoinState() override { return joinState_; }
    mp::MV2SessionData& StagingSession() override { return staging_; }
    const mp::MV2PlayerRecord* StagingPlayers() const override { return players_ ? players_() : nullptr; }
    bool PelotonLAN() const override;

    bool MPStartHost(bool host, bool localRider, const char* address, int port, int sport) override;
    void MPApplyHostSettings(const mp::MV2SessionData& session) override;
    void MPEndSession() override;
    void MPSetStartTime(int minutes) override;

    // The updater of the installation, in its folder.
    static constexpr const char* kUpdater = "ezupdate.exe";

private:
    MainProgram& program_;
    MenuInterface& menus_;
    int waitDepth_ = 0;
    int joinState_ = 0;
    mp::MV2SessionData staging_{};
    std::function<const mp::MV2PlayerRecord*()> players_;
};

}  // namespace mv2::mainapp
