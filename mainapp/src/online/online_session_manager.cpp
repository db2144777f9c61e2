/*
 * Runs the online session as a single object that is created on demand and driven by polling.
 * Instance builds it from the installed context, Update then advances message boxes, NAT
 * negotiation, server browsing, sign-in and voice by one step each, and Destroy shuts it down and
 * deletes it. Voice devices, connections and error texts live in the shared game fields, so other
 * components see them and can leave errors for the next Update. Datagrams arriving on the
 * transport's thread are only queued; Update processes them.
 */
#include "mainapp/src/online/online_session_manager.h"

#include "engine/core/global_data_struct.h"
#include "mainapp/src/online/game_secret_key.h"
#include "mainapp/src/online/online_game_fields.h"
#include "online/availability/availability.h"
#include "online/browser/browser.h"
#include "online/core/online_clock.h"
#include "online/http/http_client.h"
#include "online/natneg/natneg.h"
#include "online/peer/peer_transport.h"
#include "online/presence/presence.h"
#include "online/voice/voice.h"

#include <mutex>
#include <new>

namespace mv2::mainapp {

namespace {

OnlineContext installedContext;
OnlineSessionManager* instance = nullptr;
// Guards `instance` against the race transport's thread, which hands datagrams over.
std::mutex instanceGuard;

constexpr int voiceSampleRate = 16000;
constexpr int voiceCodec = 3;

}  // namespace

bool OnlineSessionManager::messageBoxOpen_ = false;
bool OnlineSessionManager::signedIn_ = false;

// Instance reads this context only while it creates the manager, so a later change does not rebind
// one that already exists.
void OnlineSessionManager::SetContext(const OnlineContext& context) { installedContext = context; }

OnlineSessionManager* OnlineSessionManager::Instance() {
    if (instance) return instance;
    const OnlineContext& c = installedContext;
    // Null is returned until all four of these are installed; the window is not among the
    // conditions.
    if (!c.menus || !c.engine || !c.settings || !c.game) return nullptr;
    auto* made = new (std::nothrow) OnlineSessionManager(c);
    // The constructor has finished before the pointer is published, so until then Peek returns
    // null and QueueGameSocketNatNeg drops its datagrams. A failed allocation leaves the pointer
    // null and the next call tries again.
    std::lock_guard lock(instanceGuard);
    instance = made;
    return instance;
}

OnlineSessionManager* OnlineSessionManager::Peek() { return instance; }

void OnlineSessionManager::Destroy() {
    if (!instance) return;
    instance->Shutdown();
    // The destructor resets `instance` itself, under the lock, so nothing is left to assign here.
    delete instance;
}

OnlineSessionManager::OnlineSessionManager(const OnlineContext& context)
    : context_(context),
      menus_(*context.menus),
      engine_(*context.engine),
      settings_(*context.settings),
      game_(*context.game) {
    // The session's shared online state starts empty.
    engine_.SetIsConnectionFromNatNeg(false);
    // These are plain resets of shared pointers; nothing they pointed to is released here.
    game_.serverBeingJoined = nullptr;
    game_.voiceConnection = nullptr;
    game_.voiceSocket = nullptr;
    game_.playbackDevice = nullptr;
    game_.captureDevice = nullptr;
    game_.voiceServerAddress = 0;
    game_.pendingErrorText.clear();

    gameName_ = GameName;
    secretKey_ = GameSecretKey(gameName_);
    lanFirstPort_ = LanFirstPort;
    lanLastPort_ = LanLastPort;

    online::VoiceStartup(context_.window);
    online::VoiceSetSampleRate(voiceSampleRate);
    online::VoiceSetCodec(voiceCodec);

    if (settings_.GSSpectator && settings_.GSGameSpyLaunched) {
        // A dedicated server: its voice rides on its game connection.
        EnumerateCaptureDevices();
        EnumeratePlaybackDevices();
        if (!playbackDevices_.empty()) SelectPlaybackDevice(playbackDevices_.begin()->first);
        // Reverses the false set at the start of the constructor, before the voice server starts.
        engine_.SetIsConnectionFromNatNeg(true);
        StartVoiceServer(true);
    }
}

OnlineSessionManager::~OnlineSessionManager() {
    // The callbacks go first, so the engine no longer holds them while the voice session and then
    // the voice library are taken down.
    engine_.ClearVoiceCallbacks();
    EndVoiceSession();
    StopServerBrowsing();
    servers_.clear();
    online::VoiceCleanup();
    if (presence_) online::PresenceDestroySession(&presence_);
    forgetLoginPassword();
    // Members are destroyed after this body ends. Clearing `instance` under the lock first waits
    // for a datagram being handed over and keeps later ones away from the dying queue.
    std::lock_guard lock(instanceGuard);
    if (instance == this) instance = nullptr;
}

// Each device is stopped before it is freed, and its shared pointer is then nulled, so neither a
// second call nor another user of the fields finds a freed device.
void OnlineSessionManager::Shutdown() {
    online::HttpShutdown();
    if (game_.playbackDevice) {
        online::VoiceStopDevice(game_.playbackDevice, online::GVIPlaybackDevice);
        online::VoiceFreeDevice(game_.playbackDevice);
        game_.playbackDevice = nullptr;
    }
    if (game_.captureDevice) {
        online::VoiceStopDevice(game_.captureDevice, online::GVICaptureDevice);
        online::VoiceFreeDevice(game_.captureDevice);
        game_.captureDevice = nullptr;
    }
    if (presence_) {
        online::PresenceDestroySession(&presence_);
        presence_ = nullptr;
    }
    notices_.clear();
    login_.pending = false;
    forgetLoginPassword();
    usageLookupPending_ = false;
}

bool OnlineSessionManager::IsServiceAvailable() const {
    return online::AvailabilityCheckResult() == online::AvailabilityAvailable;
}

void OnlineSessionManager::QueueNatNegDatagram(const void* data, size_t length, const sockaddr_in& sender) {
    natNegDatagrams_.Push(data, length, sender);
}

void OnlineSessionManager::QueueGameSocketNatNeg(const void* data, size_t length, const sockaddr_in& sender) {
    // The lock is held through the push, not just the null test, because the manager could
    // otherwise be destroyed between the two.
    std::lock_guard lock(instanceGuard);
    if (instance) instance->QueueNatNegDatagram(data, length, sender);
}

void OnlineSessionManager::Update() {
    showPendingMessageBox();
    natNegDatagrams_.Drain([](const uint8_t* data, size_t length, const sockaddr_in& sender) {
        online::NNProcessData(data, length, &sender);
    });
    if (browser_) online::BrowserThink(browser_);
    if (voiceServerLookup_) finishVoiceServerLookup();
    runOnlineClient();
    runVoiceAndNatNeg();
    if (!browser_) return;
    if (listFinished_ != sentListFinished_ || listDirty_) {
        // Cleared before the list is sent, so a change marked during the sending or the automatic
        // join is picked up by the next update.
        listDirty_ = false;
        sendServerList();
        runAutomaticJoin();
        sentListFinished_ = listFinished_;
    }
    refreshLanWhenIdle();
}

void OnlineSessionManager::showPendingMessageBox() {
    // The flag is set around the ShowMessageBox call, so a nested call returns here instead of
    // opening a second box.
    if (messageBoxOpen_) return;
    std::string* text = nullptr;
    int icon = 0;
    // An error goes before an information text; with both waiting, the information follows on a
    // later update.
    if (!game_.pendingErrorText.empty()) {
        text = &game_.pendingErrorText;
        icon = OnlineMenus::IconError;
    } else if (!infoText_.empty()) {
        text = &infoText_;
        icon = OnlineMenus::IconInformation;
    } else {
        return;
    }
    // The text is taken before the box shows, so a text set while it is up waits
    // for the next update.
    const std::string shown = std::move(*text);
    text->clear();
    messageBoxOpen_ = true;
    menus_.ShowMessageBox(shown, MessageBoxTitle, icon);
    messageBoxOpen_ = false;
}

// The client components that this program polls: the usage reports' HTTP
// requests, presence's buddy events and the polled steps of the sign-in.
void OnlineSessionManager::runOnlineClient() {
    online::HttpThink();
    if (profileCheckRunning_) pollAvailabilityForProfiles();
    if (presence_) online::PresenceProcess(&presence_, 0);
    // The deadline is in milliseconds of the online clock, hence the division. The timeout text
    // set below appears on the next Update, since this one has already passed its message box
    // step.
    if (login_.pending && online::OnlineClock().microseconds() / 1000 > login_.deadline) {
        online::PresenceLogout(&presence_);
        infoText_ = "The server did not answer in time.";
        finishLogin(false);
    }
}

void OnlineSessionManager::runVoiceAndNatNeg() {
    if (!browser_ && engine_.GameSpyVOIPConnection() && !game_.isVoiceServer) {
        // A race client whose voice rides on the game connection.
        online::NNUpdate();
        return;
    }
    // Playback is required, but a capture device is not: with `voiceEnabled` set, a user without a
    // microphone still gets past this line and can listen.
    if (!game_.playbackDevice || !(game_.captureDevice || game_.voiceEnabled)) return;
    online::VoiceUpdate();
    online::NNUpdate();
    if (!voiceActive_) return;
    if (game_.voiceSocket) online::PeerSocketThink(game_.voiceSocket);
    if (game_.voiceConnection && online::PeerConnectionState(game_.voiceConnection) == online::PeerConnected &&
        game_.captureDevice)
        captureAndSend();
}

void OnlineSessionManager::refreshLanWhenIdle() {
    // Repeats the search only for a spectator or LAN session whose list is still empty; one found
    // server stops it.
    if (!(settings_.GSSpectator || settings_.PelotonLAN) || !servers_.empty() || !lanBrowse_) return;
    const uint64_t now = online::OnlineClock().microseconds() / 1000;
    if (now - lastLanRefresh_ <= LanRefreshMs) return;
    // Stamped before the refresh, so the interval runs from the start of one search to the start
    // of the next.
    lastLanRefresh_ = now;
    RefreshServerList(lanBrowse_);
}

// Replaces an error that has not been shown yet, so the latest one is what the next update
// displays.
void OnlineSessionManager::setError(const char* text) { game_.pendingErrorText = text; }

}  // namespace mv2::mainapp
