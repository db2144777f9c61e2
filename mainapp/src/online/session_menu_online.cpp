/*
 * Carries the menus' online requests to the session manager and brings its answers back, keeping
 * no state of its own. Apart from the sign-in query, calls fetch the manager anew through
 * manager(), so a manager that has since been made or destroyed is noticed. When it is null,
 * requests are dropped and queries give a fixed fallback. The voice device lists take a further
 * step: entries() joins the manager's maps of index to name with its table of known devices to
 * mark the defaults.
 */
#include "mainapp/src/online/session_menu_online.h"

#include "mainapp/src/online/online_session_manager.h"

namespace mv2::mainapp {

OnlineSessionManager* SessionMenuOnline::manager() { return OnlineSessionManager::Instance(); }

bool SessionMenuOnline::IsServiceAvailable() const {
    const OnlineSessionManager* m = manager();
    return m && m->IsServiceAvailable();
}

// SignedIn() is asked of the class, not of an instance, so this answer needs no null check.
bool SessionMenuOnline::IsSignedIn() const { return OnlineSessionManager::SignedIn(); }

void SessionMenuOnline::RefreshProfiles(const std::string& emailAddress) {
    if (OnlineSessionManager* m = manager()) m->RefreshProfiles(emailAddress);
}

int SessionMenuOnline::SignIn(const std::string& profile, const std::string& password) {
    OnlineSessionManager* m = manager();
    return m ? m->SignIn(profile, password) : 5;  // as without a presence session
}

void SessionMenuOnline::SignOut() {
    if (OnlineSessionManager* m = manager()) m->SignOut();
}

void SessionMenuOnline::RefreshServerList(bool lan) {
    if (OnlineSessionManager* m = manager()) m->RefreshServerList(lan);
}

void SessionMenuOnline::StopServerBrowsing() {
    if (OnlineSessionManager* m = manager()) m->StopServerBrowsing();
}

void SessionMenuOnline::SortServers(int column, bool ascending) {
    if (OnlineSessionManager* m = manager()) m->SortServers(column, ascending);
}

bool SessionMenuOnline::SortAscending() const {
    const OnlineSessionManager* m = manager();
    // With no manager the order reads as ascending.
    return !m || m->SortAscending();
}

void SessionMenuOnline::SetSortAscending(bool ascending) {
    if (OnlineSessionManager* m = manager()) m->SetSortAscending(ascending);
}

void SessionMenuOnline::SendPlayerList(int serverId) {
    if (OnlineSessionManager* m = manager()) m->SendPlayerList(serverId);
}

bool SessionMenuOnline::IsServerListed(int serverId) const {
    const OnlineSessionManager* m = manager();
    return m && m->servers().count(serverId) != 0;
}

int SessionMenuOnline::ConnectToServer(int serverId, std::string& address) {
    // Emptied before the manager is looked up, so a caller that gets -1 for a missing manager does
    // not find an address from an earlier call.
    address.clear();
    OnlineSessionManager* m = manager();
    return m ? m->ConnectToServer(serverId, address) : -1;
}

std::string SessionMenuOnline::ConnectAddress() const {
    const OnlineSessionManager* m = manager();
    return m ? m->connectAddress() : std::string();
}

void SessionMenuOnline::EnumerateCaptureDevices() {
    if (OnlineSessionManager* m = manager()) m->EnumerateCaptureDevices();
}

void SessionMenuOnline::EnumeratePlaybackDevices() {
    if (OnlineSessionManager* m = manager()) m->EnumeratePlaybackDevices();
}

// Needs a live manager: it is used here without a test, and both callers check for null first. The
// map's key doubles as the position in voiceDevices().
std::vector<VoiceDeviceEntry> SessionMenuOnline::entries(const std::map<int, std::string>& devices, int type) {
    const OnlineSessionManager* m = manager();
    std::vector<VoiceDeviceEntry> list;
    for (const auto& [index, name] : devices) {
        const auto& known = m->voiceDevices();
        // The cast turns a negative index into a huge one, so one comparison rejects both ends:
        // with 3 known devices, -1 and 3 are listed as not default, while 2 is looked up. The mask
        // tests just the requested type, since a device may be the default for capture but not for
        // playback.
        const bool isDefault =
            static_cast<size_t>(index) < known.size() && (known[static_cast<size_t>(index)].defaultTypes & type) != 0;
        list.push_back({index, name, isDefault});
    }
    return list;
}

std::vector<VoiceDeviceEntry> SessionMenuOnline::CaptureDevices() const {
    const OnlineSessionManager* m = manager();
    return m ? entries(m->captureDevices(), online::GVICaptureDevice) : std::vector<VoiceDeviceEntry>{};
}

std::vector<VoiceDeviceEntry> SessionMenuOnline::PlaybackDevices() const {
    const OnlineSessionManager* m = manager();
    return m ? entries(m->playbackDevices(), online::GVIPlaybackDevice) : std::vector<VoiceDeviceEntry>{};
}

void SessionMenuOnline::SelectCaptureDevice(int id) {
    if (OnlineSessionManager* m = manager()) m->SelectCaptureDevice(id);
}

void SessionMenuOnline::SelectPlaybackDevice(int id) {
    if (OnlineSessionManager* m = manager()) m->SelectPlaybackDevice(id);
}

void SessionMenuOnline::StartVoiceChat(int mode) {
    // The manager takes a flag here: 0 becomes false and any other mode true.
    if (OnlineSessionManager* m = manager()) m->StartVoiceChat(mode != 0);
}

void SessionMenuOnline::EndVoiceSession() {
    if (OnlineSessionManager* m = manager()) m->EndVoiceSession();
}

void SessionMenuOnline::SetMicSensitivity(float sensitivity) {
    if (OnlineSessionManager* m = manager()) m->SetMicSensitivity(sensitivity);
}

void SessionMenuOnline::ApplyCaptureLevel() {
    if (OnlineSessionManager* m = manager()) m->ApplyCaptureLevel();
}

void SessionMenuOnline::ApplyPlaybackLevel() {
    if (OnlineSessionManager* m = manager()) m->ApplyPlaybackLevel();
}

}  // namespace mv2::mainapp
