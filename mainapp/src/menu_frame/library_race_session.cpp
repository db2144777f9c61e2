/*
 * Forwards race-session calls from the join steps and the online front end to the engine library,
 * by three routes. Some calls use function pointers that load() binds by name, some go through the
 * program's own engine interface, and the voice ones go to the library's engine object. That
 * object is fetched anew on each call and tested for null, so no pointer to it is kept here.
 * Before a successful load() the bound pointers are null, and the methods using them then do
 * nothing or return false or an empty result.
 */
#include "mainapp/src/menu_frame/library_race_session.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/engine/engine_interface.h"
#include "mainapp/src/main_program.h"

namespace mv2::mainapp {

namespace {
// MV2Game::GameSpySendVOIP(int, bool, unsigned char*, unsigned int) and
// MV2Game::GameSpySendPlayerList(unsigned char*, unsigned int).
constexpr const char* kSendVoiceName = "_ZN7MV2Game15GameSpySendVOIPEibPhj";
// These are Itanium C++ ABI names: 21 is the length of GameSpySendPlayerList, and "Phj" encodes
// unsigned char* and unsigned int. A changed function name or parameter type in the library gives
// another symbol, and load() then fails.
constexpr const char* kSendPlayerListName = "_ZN7MV2Game21GameSpySendPlayerListEPhj";
}  // namespace

bool LibraryRaceSession::load() {
    EngineLibrary& engine = engine_.library();
    if (!engine.loaded()) return false;
    // The list holds each name looked up below. When the open fails, the return comes before the
    // first assignment, so a failed first load leaves the pointers null.
    if (!library_.open(engine.path(),
                       {"MV2EngineMPGetHostList", "MV2EngineMPConnectToHost", "MV2EngineMPGetStateChanges",
                        "MV2EngineMPGetNewPlayerList", "MV2EngineMPGetNewCourseData", "MV2ClientGetMySocket",
                        "MV2EngineMPSetProgramOnline", kSendVoiceName, kSendPlayerListName}))
        return false;
    hostList_ = library_.function<decltype(hostList_)>("MV2EngineMPGetHostList");
    connect_ = library_.function<decltype(connect_)>("MV2EngineMPConnectToHost");
    stateChanges_ = library_.function<decltype(stateChanges_)>("MV2EngineMPGetStateChanges");
    playerList_ = library_.function<decltype(playerList_)>("MV2EngineMPGetNewPlayerList");
    courseData_ = library_.function<decltype(courseData_)>("MV2EngineMPGetNewCourseData");
    mySocket_ = library_.function<decltype(mySocket_)>("MV2ClientGetMySocket");
    // The two member functions are called as plain functions with the engine object as first
    // argument, which is where this ABI passes "this".
    sendVoice_ = library_.function<decltype(sendVoice_)>(kSendVoiceName);
    sendPlayerList_ = library_.function<decltype(sendPlayerList_)>(kSendPlayerListName);
    // The library receives the address of a member, so this object must stay in place for as long
    // as the library uses it.
    library_.function<void (*)(mp::MPProgramOnline*)>("MV2EngineMPSetProgramOnline")(&programOnline_);
    return true;
}

// False without a bound function reads as "list unchanged", so the connecting step does not wait
// for a search result.
bool LibraryRaceSession::GetHostList(std::array<mp::MV2HostListEntry, mp::kHostListSize>& list) {
    return hostList_ && hostList_(list.data());
}

bool LibraryRaceSession::ConnectToHost(const std::string& host, int port, int clientPort, int sport) {
    return connect_ && connect_(host.c_str(), port, clientPort, sport);
}

// Without the library the result is all false, which the staging step takes as nothing to do. The
// seventh output is required by the library's signature and is dropped here.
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

online::GTI2Connection* LibraryRaceSession::GameSpyVOIPConnection() const {
    MV2Game* game = engine_.library().GetInstance();
    return game ? game->GetGameSpyVOIPConnection() : nullptr;
}

void LibraryRaceSession::SetIsConnectionFromNatNeg(bool fromNatNeg) {
    if (MV2Game* game = engine_.library().GetInstance()) game->SetIsConnectionFromNatNeg(fromNatNeg);
}

// The start call runs first and the socket is asked for only when it succeeded. Zero and negative
// socket values both come back as InvalidOnlineSocket, so callers have one value to test.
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

bool LibraryRaceSession::GetIsConnectionFromNatNeg() const {
    const MV2Game* game = engine_.library().GetInstance();
    return game && game->GetIsConnectionFromNatNeg();
}

// An empty callback leaves the one registered before in place. Removing callbacks takes
// ClearVoiceCallbacks, which resets all four.
void LibraryRaceSession::RegisterVoiceCallbacks(const EngineVoiceCallbacks& callbacks) {
    MV2Game* game = engine_.library().GetInstance();
    if (!game) return;
    if (callbacks.voicePacket) game->RegisterGameSpyVOIPCallback(callbacks.voicePacket);
    if (callbacks.playerAdded) game->RegisterGameSpyVOIPCreatePlayerCallback(callbacks.playerAdded);
    if (callbacks.playerDeleted) game->RegisterGameSpyVOIPDeletePlayer(callbacks.playerDeleted);
    if (callbacks.playerListText) game->RegisterGameSpyVOIPPlayerListCallback(callbacks.playerListText);
}

void LibraryRaceSession::PublishVoice(online::GTI2Socket* socket, online::GTI2Connection* connection,
                                      online::GVIDevice* capture, online::GVIDevice* playback) {
    MV2Game* game = engine_.library().GetInstance();
    if (!game) return;
    game->SetGameSpyVOIPSocket(socket);
    game->SetGameSpyVOIPConnection(connection);
    game->SetGameSpyVOIPCaptureDevice(capture);
    game->SetGameSpyVOIPPlaybackDevice(playback);
}

// The library's signature takes a non-const pointer, hence the cast. The length is narrowed to
// unsigned int and must fit in it.
void LibraryRaceSession::SendVoice(int slot, bool relay, const uint8_t* message, size_t length) {
    MV2Game* game = engine_.library().GetInstance();
    if (game && sendVoice_)
        sendVoice_(game, slot, relay, const_cast<uint8_t*>(message), static_cast<unsigned int>(length));
}

void LibraryRaceSession::SendPlayerList(const uint8_t* message, size_t length) {
    MV2Game* game = engine_.library().GetInstance();
    if (game && sendPlayerList_)
        sendPlayerList_(game, const_cast<uint8_t*>(message), static_cast<unsigned int>(length));
}

// The match is on the record's slot value, not on its index: own slot 3 stored at index 1 gives
// &players[1]. A negative slot is refused first, because unused records can carry slot -1 and
// would otherwise match. The result points into the program's table, so writes through it change
// that table.
mp::MV2PlayerRecord* LibraryRaceSession::ownRecord() const {
    mp::MV2PlayerRecord* players = playerTable_ ? playerTable_() : nullptr;
    const int slot = engine_.MV2KT_MPGetMySlot();
    if (!players || slot < 0) return nullptr;
    for (int i = 0; i < mp::kMaxSlots; ++i) {
        if (players[i].slot == slot) return &players[i];
    }
    return nullptr;
}

bool LibraryRaceSession::OwnTalking() const {
    const mp::MV2PlayerRecord* own = ownRecord();
    return own && own->talking != 0;
}

void LibraryRaceSession::SetOwnTalking(bool talking) {
    if (mp::MV2PlayerRecord* own = ownRecord()) own->talking = talking ? 1 : 0;
}

}  // namespace mv2::mainapp
