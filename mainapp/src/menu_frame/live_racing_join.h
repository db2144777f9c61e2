#pragma once

#include "engine/mp/records.h"

#include <array>
#include <functional>
#include <string>

namespace mv2::mainapp {

class MenuInterface;
class MenuSettings;
struct MenuSettingsContext;

// What the engine's race session reports in one pass and then forgets.
struct JoinStateChanges {
    bool mySlotAssigned = false, playerListChanged = false, sessionDataChanged = false;
    bool connectionFailed = false, connectionLost = false, raceStarted = false;
};

// The engine's race session as the join steps use it (the engine library's
// multiplayer functions in the program).
class JoinSession {
public:
    virtual ~JoinSession() = default;
    // True when the LAN host list changed; it is then copied into `list`.
    virtual bool GetHostList(std::array<mp::MV2HostListEntry, mp::kHostListSize>& list) = 0;
    // False when the attempt could not start.
    virtual bool ConnectToHost(const std::string& host, int port, int clientPort, int sport) = 0;
    virtual JoinStateChanges GetStateChanges() = 0;
    virtual void GetNewPlayerList(std::array<mp::MV2PlayerRecord, mp::kMaxSlots>& players) = 0;
    virtual void GetNewCourseData(mp::MV2SessionData& session) = 0;
    virtual int GetMySlot() = 0;
    virtual void EndSession() = 0;
};

// The live-racing join steps, one pass every 50 ms of the menu frame: a join the
// menus asked for (5) starts the session as a client of the chosen server; while
// connecting (1) the connection is tried once a pass until it starts; in the
// staging room (2) the session's changes are followed: the own slot, the player
// list and the race settings shown, a failed connection taken back to the main
// page, the race's start queued. The state itself is the menu frame's (the
// shell's), which the menus' requests set as well.
class LiveRacingJoin {
public:
    struct Setup {
        MenuSettingsContext* context = nullptr;
        MenuSettings* settings = nullptr;
        JoinSession* session = nullptr;
        MenuInterface* menus = nullptr;
        // The online service's usage report of a race joined without voice; may be empty.
        std::function<void()> trackUsage;
    };

    enum State : int { kIdle = 0, kConnecting = 1, kStaging = 2, kRaceStarted = 3, kJoinRequested = 5 };

    explicit LiveRacingJoin(Setup setup);

    void Step();

    // The staging room's players as last copied from the session.
    const mp::MV2PlayerRecord* players() const { return players_.data(); }
    mp::MV2PlayerRecord* players() { return players_.data(); }

    static constexpr const char* kNoAnswer = "The selected server is not responding; please try another server.";
    static constexpr const char* kTitle = "Movantris 2 KT";
    static constexpr int kErrorIcon = 16;
    static constexpr const char* kTalking = " \xC2\xAB\xC2\xBB  ";  // the talking marker, UTF-8

private:
    void connect();
    void staging();
    void startRace();
    void refreshStagingRoom();
    // The session record with a race without laps read as 0 laps.
    void copySession();
    void send(const std::string& xml);

    Setup s_;
    std::array<mp::MV2HostListEntry, mp::kHostListSize> hosts_{};
    std::array<mp::MV2PlayerRecord, mp::kMaxSlots> players_{};
};

}  // namespace mv2::mainapp
