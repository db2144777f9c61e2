#pragma once

#include "mainapp/menus/live_racing_page.h"
#include "mainapp/menus/menu_session.h"

#include <optional>
#include <string>
#include <vector>

namespace mv2::menus {

// The race a staging room sets up ("stagingInfo").
struct StagingRace {
    int courseIndex = 0;
    int pathIndex = 0;
    int lapCount = 0;
    float raceDistanceInMiles = 0;
    float startAtInMiles = 0;
};

// The staging room: the riders in the session, where the rider starts (next to whom),
// the race the host sets up, and the host's start. Joined riders see the host's race.
class StagingPage {
public:
    StagingPage(MenuSession& session, VoiceSettings& voice) : session_(session), voice_(voice) {}

    bool hosting() const { return session_.stagingMode() == "host"; }
    std::vector<std::string> players() const;
    int currentPlayer() const;
    void choosePlayer(int index);
    int peopleInSession() const { return ReadInt(session_.values().attribute("stagingInfo", "peopleInSession")); }
    // True when the session runs without voice chat.
    bool voiceChatOff() const {
        return session_.values().attribute("stagingInfo", "displayVoiceChatMessage") == "true";
    }
    std::vector<std::string> lobby() const;

    // The race as the host set it last, else as the program sent it.
    StagingRace race() const;
    std::vector<ListEntry> courses() const;
    std::vector<ListEntry> paths(int course) const;
    // The host changes the race; the program hands it to the joined riders.
    void setRace(const StagingRace& race);
    void raceNow();
    void leave();

    VoiceSettings& voice() { return voice_; }

private:
    MenuSession& session_;
    VoiceSettings& voice_;
    RiderChoice<int> player_;
    std::optional<StagingRace> hostRace_;
};

}  // namespace mv2::menus
