/*
 * Stands in for the two interfaces through which the settings code reaches the rest of the
 * program, so that tests run without real menus, dialogs or network. Actions are logged as text in
 * calls, menu messages are kept in sent, and state is held in public fields that tests set before
 * a request and read after it. Each of the two recorders has its own calls list, so the order
 * between a shell call and an online call is not recorded.
 */
#pragma once

#include "engine/mp/records.h"
#include "mainapp/src/settings/menu_online.h"
#include "mainapp/src/settings/menu_shell.h"

#include <array>
#include <string>
#include <vector>

namespace mv2::mainapp::testing {

// The program around the menus, recording what the settings code sends, shows
// and asks for; its questions and dialogs answer as the test sets them.
class RecordingShell : public MenuShell {
public:
    // Marks every player record with slot -1.
    RecordingShell();

    bool MenusStarted() const override { return started; }
    bool MainControlExists() const override { return mainControl; }
    bool MenusReady() const override { return ready; }
    void SetMenusReady() override { ready = true; }
    // Reports success for every message, so a failed send cannot be played through this recorder.
    bool SendToFlash(const std::string& xml) override {
        sent.push_back(xml);
        return true;
    }
    // Counts instead of storing a flag: each true adds one and each false takes one away, so
    // paired calls end at 0 and a forgotten release leaves a positive number.
    void SetWaitCursor(bool wait) override { waitCursor += wait ? 1 : -1; }
    void ShowPleaseWait() override { pleaseWaitShown = true; }
    void HidePleaseWait() override { pleaseWaitShown = false; }
    void ShowMessageBox(const std::string& message, int icon, const std::string& title) override;
    bool AskYesNo(const std::string& question, const std::string& title) override;
    bool ShowOnlineAgreement() override;
    int DoFolderDialog(const std::string& title, const std::string& startFolder, std::string& chosen) override;
    void OpenWithDesktop(const std::string& target) override { calls.push_back("open " + target); }
    void StartUpdater(const std::string& folder) override { calls.push_back("updater " + folder); }
    void InjectKeyEvent(unsigned message, unsigned long wParam, long lParam) override;
    void ShowInGameMenus(bool expand) override { calls.push_back(expand ? "menus expanded" : "menus collapsed"); }

    // This and the other accessors that return a reference hand out the field itself. The settings
    // code writes straight into it, and a test sees the change in the field without any entry in
    // calls.
    int& QueuedUIEvent() override { return queuedEvent; }
    bool& MenuStartPending() override { return menuStartPending; }
    bool& AfterRidePending() override { return afterRidePending; }
    bool& VideoModeChanged() override { return videoModeChanged; }
    void RequestVideoMode(int subsystem, int mode) override;
    int& LiveRacingJoinState() override { return joinState; }
    mp::MV2SessionData& StagingSession() override { return staging; }
    // Points at the first of the 32 records in players; the pointer carries no length, so readers
    // must know that bound themselves.
    const mp::MV2PlayerRecord* StagingPlayers() const override { return players.data(); }
    bool PelotonLAN() const override { return pelotonLAN; }

    bool MPStartHost(bool host, bool localRider, const char* address, int port, int sport) override;
    void MPApplyHostSettings(const mp::MV2SessionData& session) override;
    void MPEndSession() override { calls.push_back("end session"); }
    void MPSetStartTime(int minutes) override { calls.push_back("start time " + std::to_string(minutes)); }

    // Every message sent so far, one after the other.
    std::string allSent() const;

    bool started = true, mainControl = true, ready = false;
    int waitCursor = 0;
    bool pleaseWaitShown = false;
    // Stays filled until a test clears it, so a search through allSent also finds what earlier
    // requests sent.
    std::vector<std::string> sent;
    // What the program was asked to do, in order ("box <text>", "ask <text>", ...).
    std::vector<std::string> calls;
    // The defaults let every question and start succeed; a test of a refusal sets its flag to
    // false before dispatching.
    bool answerYes = true, agreementAccepted = true, startHostSucceeds = true;
    int folderDialogResult = 0;
    std::string folderChosen;

    int queuedEvent = kNoEvent;
    bool menuStartPending = false, afterRidePending = false, videoModeChanged = false;
    // Stays -1 until a video mode is requested, which tells no request apart from a request for
    // adapter 0 or mode 0.
    int requestedSubsystem = -1, requestedMode = -1;
    int joinState = 0;
    mp::MV2SessionData staging{};
    std::array<mp::MV2PlayerRecord, 32> players{};
    bool pelotonLAN = false;
    // Holds copies, so a later change to the caller's session does not alter what was recorded.
    std::vector<mp::MV2SessionData> appliedSessions;
};

// The online-session manager's side as the requests see it, recording the calls.
class RecordingOnline : public MenuOnline {
public:
    bool IsServiceAvailable() const override { return available; }
    bool IsSignedIn() const override { return signedIn; }
    void RefreshProfiles(const std::string& emailAddress) override { calls.push_back("profiles " + emailAddress); }
    // The password is part of the entry so that a test can tell which one was used, the stored or
    // the typed one.
    int SignIn(const std::string& profile, const std::string& password) override {
        calls.push_back("sign in " + profile + " " + password);
        return 0;
    }
    void SignOut() override { calls.push_back("sign out"); }
    void RefreshServerList(bool lan) override { calls.push_back(lan ? "refresh lan" : "refresh internet"); }
    void StopServerBrowsing() override { calls.push_back("stop browsing"); }
    void SortServers(int column, bool ascending) override;
    // The direction is remembered here between header clicks; it starts as ascending and changes
    // only through SetSortAscending.
    bool SortAscending() const override { return sortAscending; }
    void SetSortAscending(bool ascending) override { sortAscending = ascending; }
    void SendPlayerList(int serverId) override { calls.push_back("players " + std::to_string(serverId)); }
    bool IsServerListed(int serverId) const override;
    int ConnectToServer(int serverId, std::string& address) override;
    std::string ConnectAddress() const override { return connectAddress; }
    void EnumerateCaptureDevices() override { calls.push_back("enumerate capture"); }
    void EnumeratePlaybackDevices() override { calls.push_back("enumerate playback"); }
    std::vector<VoiceDeviceEntry> CaptureDevices() const override { return capture; }
    std::vector<VoiceDeviceEntry> PlaybackDevices() const override { return playback; }
    void SelectCaptureDevice(int id) override { calls.push_back("capture " + std::to_string(id)); }
    void SelectPlaybackDevice(int id) override { calls.push_back("playback " + std::to_string(id)); }
    void StartVoiceChat(int mode) override { calls.push_back("voice chat " + std::to_string(mode)); }
    void EndVoiceSession() override { calls.push_back("end voice"); }
    void SetMicSensitivity(float sensitivity) override;
    void ApplyCaptureLevel() override { calls.push_back("capture level"); }
    void ApplyPlaybackLevel() override { calls.push_back("playback level"); }

    bool available = true, signedIn = false, sortAscending = true;
    // The server ids IsServerListed finds; empty by default, so a join test must fill it in to
    // have its server found.
    std::vector<int> listed;
    // Returned by ConnectToServer as it stands; the join tests use 0 for a connection that went
    // through and 3 for one that failed.
    int connectResult = 0;
    std::string connectAddress;  // what ConnectToServer fills in
    std::vector<VoiceDeviceEntry> capture, playback;
    std::vector<std::string> calls;
};

}  // namespace mv2::mainapp::testing
