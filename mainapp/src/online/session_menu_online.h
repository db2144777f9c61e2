#pragma once

#include "mainapp/src/settings/menu_online.h"

#include <map>

namespace mv2::mainapp {

class OnlineSessionManager;

// The menus' requests on the program's online-session manager (made on first use).
// Without a manager (the program gave it no context) the requests do nothing and
// the answers say "nothing there".
class SessionMenuOnline final : public MenuOnline {
public:
    bool IsServiceAvailable() const override;
    bool IsSignedIn() const override;
    void RefreshProfiles(const std::string& emailAddress) override;
    int SignIn(const std::string& profile, const std::string& password) override;
    void SignOut() override;

    void RefreshServerList(bool lan) override;
    void StopServerBrowsing() override;
    void SortServers(int column, bool ascending) override;
    bool SortAscending() const override;
    void SetSortAscending(bool ascending) override;
    void SendPlayerList(int serverId) override;
    bool IsServerListed(int serverId) const override;
    int ConnectToServer(int serverId, std::string& address) override;
    std::string ConnectAddress() const override;

    void EnumerateCaptureDevices() override;
    void EnumeratePlaybackDevices() override;
    std::vector<VoiceDeviceEntry> CaptureDevices() const override;
    std::vector<VoiceDeviceEntry> PlaybackDevices() const override;
    void SelectCaptureDevice(int id) override;
    void SelectPlaybackDevice(int id) override;
    void StartVoiceChat(int mode) override;
    void EndVoiceSession() override;
    void SetMicSensitivity(float sensitivity) override;
    void ApplyCaptureLevel() override;
    void ApplyPlaybackLevel() override;

private:
    static OnlineSessionManager* manager();
    static std::vector<VoiceDeviceEntry> entries(const std::map<int, std::string>& devices, int type);
};

}  // namespace mv2::mainapp
