#pragma once

#include "mainapp/src/menu_frame/live_racing_join.h"
#include "mainapp/src/online/online_menus.h"
#include "mainapp/src/online/program_online.h"
#include "platform/dynlib/dynlib.h"

#include <functional>

class MV2Game;

namespace mv2::mainapp {

class EngineInterface;

// The engine library's race session for the program's join steps and its online
// front end: the multiplayer functions the program's own binding does not hold,
// bound by their exported names in the library the program loaded.
class LibraryRaceSession final : public JoinSession, public OnlineEngineLink {
public:
    explicit LibraryRaceSession(EngineInterface& engine) : engine_(engine) {}

    // False, with error(), when the library is not loaded or lacks a function. The
    // library's race sessions are then the main program's build (ProgramOnline).
    bool load();
    // The program's copy of the session's players, whose own record's talking byte
    // the menus' voice blinks.
    void SetPlayerTable(std::function<mp::MV2PlayerRecord*()> table) { playerTable_ = std::move(table); }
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
    bool GetIsConnectionFromNatNeg() const override;
    void RegisterVoiceCallbacks(const EngineVoiceCallbacks& callbacks) override;
    void PublishVoice(online::GTI2Socket* socket, online::GTI2Connection* connection, online::GVIDevice* capture,
                      online::GVIDevice* playback) override;
    void SendVoice(int slot, bool relay, const uint8_t* message, size_t length) override;
    void SendPlayerList(const uint8_t* message, size_t length) override;
    bool OwnTalking() const override;
    void SetOwnTalking(bool talking) override;

private:
    EngineInterface& engine_;
    DynLib library_;
    bool (*hostList_)(mp::MV2HostListEntry*) = nullptr;
    bool (*connect_)(const char*, int, int, int) = nullptr;
    void (*stateChanges_)(bool*, bool*, bool*, bool*, bool*, bool*, int*) = nullptr;
    void (*playerList_)(mp::MV2PlayerRecord*) = nullptr;
    void (*courseData_)(mp::MV2SessionData*) = nullptr;
    int (*mySocket_)(int) = nullptr;
    // Members of the library's engine object, bound by their exported names.
    void (*sendVoice_)(MV2Game*, int, bool, unsigned char*, unsigned int) = nullptr;
    void (*sendPlayerList_)(MV2Game*, unsigned char*, unsigned int) = nullptr;
    ProgramOnline programOnline_;
    std::function<mp::MV2PlayerRecord*()> playerTable_;
    mp::MV2PlayerRecord* ownRecord() const;
};

}  // namespace mv2::mainapp
