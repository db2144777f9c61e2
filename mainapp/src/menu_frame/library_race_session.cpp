#include "mainapp/src/menu_frame/library_race_session.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/engine/engine_interface.h"
#include "mainapp/src/main_program.h"

namespace mv2::mainapp {

bool LibraryRaceSession::load() {
    EngineLibrary& engine = engine_.library();
    if (!engine.loaded()) return false;
    if (!library_.open(engine.path(),
                       {"MV2EngineMPGetHostList", "MV2EngineMPConnectToHost", "MV2EngineMPGetStateChanges",
                        "MV2EngineMPGetNewPlayerList", "MV2EngineMPGetNewCourseData", "MV2ClientGetMySocket"}))
        return false;
    hostList_ = library_.function<decltype(hostList_)>("MV2EngineMPGetHostList");
    connect_ = library_.function<decltype(connect_)>("MV2EngineMPConnectToHost");
    stateChanges_ = library_.function<decltype(stateChanges_)>("MV2EngineMPGetStateChanges");
    playerList_ = library_.function<decltype(playerList_)>("MV2EngineMPGetNewPlayerList");
    courseData_ = library_.function<decltype(courseData_)>("MV2EngineMPGetNewCourseData");
    mySocket_ = library_.function<decltype(mySocket_)>("MV2ClientGetMySocket");
    return true;
}

bool LibraryRaceSession::GetHostList(std::array<mp::MV2HostListEntry, mp::kHostListSize>& list) {
    return hostList_ && hostList_(list.data());
}

bool LibraryRaceSession::ConnectToHost(const std::string& host, int port, int clientPort, int sport) {
    return connect_ && connect_(host.c_str(), port, clientPort, sport);
}

JoinStateChanges LibraryRaceSession::GetStateChanges() {
    JoinStateChanges c;
    int ms = 0;
    if (stateChanges_)
        stateChanges_(&c.mySlotAssigned, &c.playerListChanged, &c.sessionDataChanged, &c.connectionFailed,
                      &c.connectionLost, &c.raceStarted, &ms);
    return c;
}

void LibraryRaceSession::GetNewPlayerList(std::array<mp::MV2PlayerRecord, mp::kMaxSlots>& players) {
    if (playerList_) playerList_(players.data());
}

void LibraryRaceSession::GetNewCourseData(mp::MV2SessionData& session) {
    if (courseData_) courseData_(&session);
}

int LibraryRaceSession::GetMySlot() { return engine_.MV2KT_MPGetMySlot(); }

void LibraryRaceSession::EndSession() { engine_.MV2KT_MPEndSession(); }

// The engine keeps the voice objects as its own opaque types; they are the online
// client's.
online::GTI2Connection* LibraryRaceSession::GameSpyVOIPConnection() const {
    MV2Game* game = engine_.library().GetInstance();
    return game ? reinterpret_cast<online::GTI2Connection*>(game->GetGameSpyVOIPConnection()) : nullptr;
}

void LibraryRaceSession::SetIsConnectionFromNatNeg(bool fromNatNeg) {
    if (MV2Game* game = engine_.library().GetInstance()) game->SetIsConnectionFromNatNeg(fromNatNeg);
}

online::OnlineSocket LibraryRaceSession::StartClientGameSocket() {
    if (!engine_.MV2EngineMPStartHost(false, true, nullptr, 0, MainProgram::kBuildSport) || !mySocket_)
        return online::InvalidOnlineSocket;
    const int socket = mySocket_(0);
    return socket > 0 ? socket : online::InvalidOnlineSocket;
}

void LibraryRaceSession::ClearVoiceCallbacks() {
    MV2Game* game = engine_.library().GetInstance();
    if (!game) return;
    game->RegisterGameSpyVOIPCallback(nullptr);
    game->RegisterGameSpyVOIPCreatePlayerCallback(nullptr);
    game->RegisterGameSpyVOIPDeletePlayer(nullptr);
    game->RegisterGameSpyVOIPPlayerListCallback(nullptr);
}

}  // namespace mv2::mainapp
