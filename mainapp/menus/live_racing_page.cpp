/*
 * Holds the rider's live-racing choices and sends the requests for voice chat, server choice,
 * joining and hosting. A voice setter stores its value with the revision its id has at that moment
 * and then sends it; the getters prefer the stored value while that revision stands and otherwise
 * read the session. The page treats its two host options likewise, but sends them only with join()
 * or host(). The voice settings are held by reference, so they must outlive the page.
 */
#include "mainapp/menus/live_racing_page.h"

#include "mainapp/menus/page_ids.h"

namespace mv2::menus {

std::vector<ListEntry> VoiceSettings::devices(const char* id) const { return EntriesOf(session_.values().items(id)); }

// The id serves twice, for the revision and for the value. A choice stored at revision 7 is
// returned while the id is still at 7; once the program sends the id again and the revision moves
// on, the session's value wins.
int VoiceSettings::chosen(const RiderChoice<int>& choice, const char* id) const {
    return choice.holds(session_.values().revision(id)) ? choice.value() : session_.values().integer(id);
}

// Flags follow the rule of chosen(), but are read with flag() instead of integer().
bool VoiceSettings::useVoiceChat() const {
    return voice_.holds(session_.values().revision("useVoiceChat")) ? voice_.value()
                                                                    : session_.values().flag("useVoiceChat");
}

bool VoiceSettings::echoMyVoice() const {
    return echo_.holds(session_.values().revision("echoMyVoice")) ? echo_.value()
                                                                  : session_.values().flag("echoMyVoice");
}

// The position refers to the device list as it is now; one outside it neither stores nor sends
// anything.
void VoiceSettings::chooseMicrophone(int index) {
    const auto list = microphones();
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    // Stored under the id that currentMicrophone() reads, not under the id of the device list, so
    // a new list alone does not drop the choice.
    mic_.set(index, session_.values().revision("currentMicDeviceIndex"));
    // The request names the device by id, while the stored choice is its position.
    session_.send(MenuRequest::Action("selectMicDevice").param("id", list[index].id));
}

void VoiceSettings::chooseSpeaker(int index) {
    const auto list = speakers();
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    speaker_.set(index, session_.values().revision("currentAudioPlaybackDeviceIndex"));
    session_.send(MenuRequest::Action("selectAudioPlaybackDevice").param("id", list[index].id));
}

void VoiceSettings::setUseVoiceChat(bool on) {
    // The revision is taken before the request goes out. Taken afterwards, it could already
    // include the program's answer, and the older choice would hide it.
    voice_.set(on, session_.values().revision("useVoiceChat"));
    session_.send(MenuRequest::Action("useVoiceChat").param("value", on));
}

// The value is stored and sent as given; the 0 to 100 range comes from the slider in the view.
void VoiceSettings::setMicSensitivity(int percent) {
    sensitivity_.set(percent, session_.values().revision("micSensitivity"));
    session_.send(MenuRequest::Action("micSensitivity").param("value", percent));
}

void VoiceSettings::setMicInputLevel(int level) {
    inputLevel_.set(level, session_.values().revision("micInputLevel"));
    session_.send(MenuRequest::Action("micInputLevel").param("value", level));
}

void VoiceSettings::setPlaybackLevel(int level) {
    playbackLevel_.set(level, session_.values().revision("playbackLevel"));
    session_.send(MenuRequest::Action("playbackLevel").param("value", level));
}

void VoiceSettings::setEchoMyVoice(bool on) {
    echo_.set(on, session_.values().revision("echoMyVoice"));
    session_.send(MenuRequest::Action("echoMyVoice").param("value", on));
}

void LiveRacingPage::useLan() { session_.send(MenuRequest::Action("liveRacingUseLan")); }

void LiveRacingPage::useInternet() { session_.send(MenuRequest::Action("liveRacingUseInternet")); }

void LiveRacingPage::refresh() { session_.send(MenuRequest::Action("refreshServerList")); }

std::vector<RaceServer> LiveRacingPage::servers() const {
    std::vector<RaceServer> servers;
    for (const UpdateNode& item : session_.values().items("serverList"))
        servers.push_back({item.attribute("gameSpyID"), item.attribute("name"), item.attribute("ping"),
                           item.attribute("players"), item.attribute("course")});
    return servers;
}

// Finds the server by id on each call, because positions move when the list is sorted or
// refreshed: a server chosen at 0 may now be found at 2.
int LiveRacingPage::chosenServer() const {
    if (chosen_.empty()) return -1;
    const auto list = servers();
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i].id == chosen_) return i;
    // The id is kept even when its server has left the list, so the choice counts again if the
    // server returns.
    return -1;
}

// Remembers the id instead of the position, which is what lets chosenServer() follow the server
// through a new order.
void LiveRacingPage::chooseServer(int index) {
    const auto list = servers();
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    chosen_ = list[index].id;
    session_.send(MenuRequest::Action("selectServer").param("gameSpyID", chosen_));
}

void LiveRacingPage::sortBy(int column) {
    session_.send(MenuRequest::Action("serverColumnHeaderClicked").param("columnIndex", column));
}

std::vector<ServerPlayer> LiveRacingPage::players() const {
    std::vector<ServerPlayer> players;
    for (const UpdateNode& item : session_.values().items("playerList"))
        players.push_back({item.attribute("name"), item.attribute("ping"), item.attribute("timeInSession")});
    return players;
}

std::vector<std::string> LiveRacingPage::lobby() const {
    std::vector<std::string> names;
    for (const UpdateNode& item : session_.values().items("lobbyList")) names.push_back(item.attribute("name"));
    return names;
}

// The rider's own setting stands until the program sends "spectatorHost" again; after that the
// session's flag is read.
bool LiveRacingPage::spectatorHost() const {
    return spectator_.holds(session_.values().revision("spectatorHost")) ? spectator_.value()
                                                                         : session_.values().flag("spectatorHost");
}

bool LiveRacingPage::hostUseStaticCams() const {
    return staticCams_.holds(session_.values().revision("hostUseStaticCams"))
               ? staticCams_.value()
               : session_.values().flag("hostUseStaticCams");
}

// Sends no request. The value waits here until join() or host() puts it into theirs.
void LiveRacingPage::setSpectatorHost(bool on) { spectator_.set(on, session_.values().revision("spectatorHost")); }

void LiveRacingPage::setHostUseStaticCams(bool on) {
    staticCams_.set(on, session_.values().revision("hostUseStaticCams"));
}

// Checks the list first, so a remembered id whose server has gone is not sent. The devices go out
// as positions, unlike in the select requests, which carry ids.
bool LiveRacingPage::join() {
    const int index = chosenServer();
    if (index < 0) return false;
    // The same request the program builds for an unattended join.
    session_.send(MenuRequest::Action("joinServer")
                      .param("currentGameSpyID", chosen_)
                      .param("currentMicDeviceIndex", voice_.currentMicrophone())
                      .param("useVoiceChat", voice_.useVoiceChat())
                      .param("currentPlaybackDeviceIndex", voice_.currentSpeaker())
                      .param("spectatorHost", spectatorHost())
                      .param("micSensitivity", voice_.micSensitivity())
                      .param("hostUseStaticCams", hostUseStaticCams()));
    return true;
}

// Needs no chosen server and, unlike join(), carries no voice settings.
void LiveRacingPage::host() {
    session_.send(MenuRequest::Action("hostServer")
                      .param("spectatorHost", spectatorHost())
                      .param("hostUseStaticCams", hostUseStaticCams()));
}

void LiveRacingPage::back() { session_.goTo(kMainMenuPage); }

}  // namespace mv2::menus
