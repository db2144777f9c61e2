#pragma once

#include "mainapp/src/menu_frame/live_racing_join.h"
#include "mainapp/src/online/online_menus.h"
#include "platform/dynlib/dynlib.h"

namespace mv2::mainapp {

class EngineInterface;

// The engine library's race session for the program's join steps and its online
// front end: the multiplayer functions the program's own binding does not hold,
// bound by their exported names in the library the program loaded.
class LibraryRaceSession final : public JoinSession, public OnlineEngineLink {
public:
    explicit LibraryRaceSession(EngineInterface& engine) : engine_(engine) {}

    // False, with error(), when the library is not loaded or lacks a function.
    bool load();
    const std::string& error() const { return library_.error(); }

    // ---- the join steps ----
    bool GetHostList(std::array<mp::MV2HostListEntry, mp::kHostListSize>& list) override;
    bool ConnectToHost(const std::string& host, int port, int clientPort, int sport) override;
    JoinStateChanges GetStateChanges() override;
    void GetNewPlayerList(std::array<mp::MV2PlayerRecord, mp::kMaxSlots>& players) override;
    void GetNewCourseData(mp::MV2SessionData& session) override;
    int GetMySlot() override;
    void EndSession() override;

    // ---- the online front end ----
    online::GTI2Connection* GameSpyVOIPConnection() const override;
    void SetIsConnectionFromNatNeg(bool fromNatNeg) override;
    online::OnlineSocket StartClientGameSocket() override;
    void ClearVoiceCallbacks() override;

private:
    EngineInterface& engine_;
    DynLib library_;
    bool (*hostList_)(mp::MV2HostListEntry*) = nullptr;
    bool (*connect_)(const char*, int, int, int) = nullptr;
    void (*stateChanges_)(bool*, bool*, bool*, bool*, bool*, bool*, int*) = nullptr;
    void (*playerList_)(mp::MV2PlayerRecord*) = nullptr;
    void (*courseData_)(mp::MV2SessionData*) = nullptr;
    int (*mySocket_)(int) = nullptr;
};

}  // namespace mv2::mainapp
