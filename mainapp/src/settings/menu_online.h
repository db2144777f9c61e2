#pragma once

#include <string>
#include <vector>

namespace mv2::mainapp {

// A voice device of the online service's voice layer as the settings pages list it.
struct VoiceDeviceEntry {
    int id = 0;
    std::string name;
    bool isDefault = false;
};

// What the menus' requests ask of the online-session manager: sign-in, the server
// lists and joining, and voice chat. The names are the manager's own.
class MenuOnline {
public:
    virtual ~MenuOnline() = default;

    virtual bool IsServiceAvailable() const = 0;
    virtual bool IsSignedIn() const = 0;
    virtual void RefreshProfiles(const std::string& emailAddress) = 0;
    virtual int SignIn(const std::string& profile, const std::string& password) = 0;
    virtual void SignOut() = 0;

    virtual void RefreshServerList(bool lan) = 0;
    virtual void StopServerBrowsing() = 0;
    virtual void SortServers(int column, bool ascending) = 0;
    // The direction of the next header click; the caller flips it after each.
    virtual bool SortAscending() const = 0;
    virtual void SetSortAscending(bool ascending) = 0;
    virtual void SendPlayerList(int serverId) = 0;
    // The server of that id is in the current list.
    virtual bool IsServerListed(int serverId) const = 0;
    // 0 when the join started; the address is filled at once for a server reached
    // directly and stays empty while a NAT negotiation runs.
    virtual int ConnectToServer(int serverId, std::string& address) = 0;
    // "host:port" of the server being joined; empty until it is known.
    virtual std::string ConnectAddress() const = 0;

    virtual void EnumerateCaptureDevices() = 0;
    virtual void EnumeratePlaybackDevices() = 0;
    virtual std::vector<VoiceDeviceEntry> CaptureDevices() const = 0;
    virtual std::vector<VoiceDeviceEntry> PlaybackDevices() const = 0;
    // -1 closes the device.
    virtual void SelectCaptureDevice(int id) = 0;
    virtual void SelectPlaybackDevice(int id) = 0;
    virtual void StartVoiceChat(int mode) = 0;
    virtual void EndVoiceSession() = 0;
    virtual void SetMicSensitivity(float sensitivity) = 0;
    virtual void ApplyCaptureLevel() = 0;
    virtual void ApplyPlaybackLevel() = 0;
};

}  // namespace mv2::mainapp
