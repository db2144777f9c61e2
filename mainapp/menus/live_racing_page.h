#pragma once

#include "mainapp/menus/menu_session.h"

#include <string>
#include <vector>

namespace mv2::menus {

// A value the rider set on a page that the program does not send back: it stands
// until the program sends its id again.
template <class T>
class RiderChoice {
public:
    void set(T value, unsigned revision) { value_ = value, revision_ = revision, set_ = true; }
    bool holds(unsigned revision) const { return set_ && revision == revision_; }
    const T& value() const { return value_; }

private:
    T value_{};
    unsigned revision_ = 0;
    bool set_ = false;
};

// Voice chat in live racing: the devices, the microphone's sensitivity and levels,
// and hearing one's own voice.
class VoiceSettings {
public:
    explicit VoiceSettings(MenuSession& session) : session_(session) {}

    std::vector<ListEntry> microphones() const { return devices("micDevices"); }
    std::vector<ListEntry> speakers() const { return devices("audioPlaybackDevices"); }
    int currentMicrophone() const { return chosen(mic_, "currentMicDeviceIndex"); }
    int currentSpeaker() const { return chosen(speaker_, "currentAudioPlaybackDeviceIndex"); }
    bool useVoiceChat() const;
    int micSensitivity() const { return chosen(sensitivity_, "micSensitivity"); }
    int micInputLevel() const { return chosen(inputLevel_, "micInputLevel"); }
    int playbackLevel() const { return chosen(playbackLevel_, "playbackLevel"); }
    bool echoMyVoice() const;

    void chooseMicrophone(int index);
    void chooseSpeaker(int index);
    void setUseVoiceChat(bool on);
    void setMicSensitivity(int percent);
    void setMicInputLevel(int level);
    void setPlaybackLevel(int level);
    void setEchoMyVoice(bool on);

private:
    std::vector<ListEntry> devices(const char* id) const;
    int chosen(const RiderChoice<int>& choice, const char* id) const;

    MenuSession& session_;
    RiderChoice<int> mic_, speaker_, sensitivity_, inputLevel_, playbackLevel_;
    RiderChoice<bool> voice_, echo_;
};

// A race server of the list, as the program lists it.
struct RaceServer {
    std::string id;  // gameSpyID
    std::string name, ping, players, course;
};
struct ServerPlayer {
    std::string name, ping, timeInSession;
};

// Live racing: LAN or Internet, the servers found (sorted by a column), the players
// of the server chosen, joining it or hosting a race of one's own, the lobby.
class LiveRacingPage {
public:
    LiveRacingPage(MenuSession& session, VoiceSettings& voice) : session_(session), voice_(voice) {}

    bool internet() const { return session_.values().flag("liveRacingIsInternet"); }
    void useLan();
    void useInternet();
    void refresh();

    std::vector<RaceServer> servers() const;
    // The server chosen, by its id; -1 when none of the list is chosen.
    int chosenServer() const;
    void chooseServer(int index);
    // 0 name, 1 ping, 2 players, 3 course; a second click sorts the other way.
    void sortBy(int column);
    std::vector<ServerPlayer> players() const;
    std::vector<std::string> lobby() const;

    bool spectatorHost() const;
    bool hostUseStaticCams() const;
    void setSpectatorHost(bool on);
    void setHostUseStaticCams(bool on);

    // Sends nothing without a chosen server.
    bool join();
    void host();
    void back();

private:
    MenuSession& session_;
    VoiceSettings& voice_;
    std::string chosen_;
    RiderChoice<bool> spectator_, staticCams_;
};

}  // namespace mv2::menus
