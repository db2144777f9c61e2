// The live-racing requests: LAN or Internet, voice, the staging room, joining
// and hosting a race, and signing in to the online service.
#include "mainapp/src/settings/request_dispatcher.h"

#include "engine/core/mv2_game.h"
#include "engine/mp/records.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_online.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/menu_text.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/update_params.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

namespace mv2::mainapp {

namespace {

using tinyxml2::XMLElement;

// The loopback address: a hosted session runs on this machine, and hostServer stores this as the
// host's address.
constexpr const char* kHostAddress = "127.0.0.1";
constexpr int32_t kHostPort = 27520;
constexpr int32_t kInternetPlayers = 8;
constexpr int32_t kLanPlayers = 32;
// Bounds the walk over StagingPlayers(), so it must not exceed the number of records the shell
// keeps.
constexpr int kPlayerSlots = 32;

// Takes the first entry whatever its isDefault says. With no device the result is -1, which the
// Select calls take as closing the device.
int firstDevice(const std::vector<VoiceDeviceEntry>& devices) { return devices.empty() ? -1 : devices.front().id; }

// Copies at most 200 bytes, so the zeroed array keeps its terminator: a name of 250 bytes is cut
// to its first 200.
void copyName(char (&to)[201], const std::string& from) {
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from.data(), std::min(from.size(), sizeof to - 1));
}

}  // namespace

// Width and precision fill the %*.*f fields of both distances: 5 miles is sent as "5.0000" with 6
// and 4, and as "5.0" with 3 and 1.
void RequestDispatcher::sendStagingInfo(int width, int precision) {
    const FrontEndCourse* copy = context_.selectedCopy();
    // Without a selected copy the message is still sent, with the values of an empty record.
    const _CourseDataStruct course = copy ? copy->course : _CourseDataStruct{};
    const bool voiceOff = context_.engine.game()->GlobalData->GSVoice == 0;
    context_.shell.SendToFlash(
        Printed("<dataUpdate id = 'stagingInfo'\n\tselectedCourseIndex=\"%d\"\n"
                "\tselectedPathIndex=\"%d\"\n\tlapCount=\"%d\"\n\traceDistanceInMiles=\"%*.*f\"\n"
                "\tstartAtInMiles=\"%*.*f\"\n\tdisplayVoiceChatMessage=\"%s\"\n/>",
                context_.selectedCourse(), course.AltPathIndex, course.Laps, width, precision,
                static_cast<double>(course.FRaceDist), width, precision, static_cast<double>(course.FStartAt),
                voiceOff ? "true" : "false"));
}

// Settles whether live racing runs over LAN or the Internet, then brings the menus, the stored
// settings, the voice devices and the server list into line with it. The two "Use" ids change the
// choice; another id keeps the stored one and only checks it again.
void RequestDispatcher::liveRacing(const XMLElement&, const std::string& id) {
    MV2Game& game = *context_.engine.game();
    _GlobalDataStruct& g = *game.GlobalData;
    MenuOnline* online = context_.online;
    g.GSEquipID = game.EquipData->EquipID;
    // Remembers that the rider chose the Internet in this request. A stored Internet choice that
    // no longer holds falls back to LAN without the message.
    bool askedForInternet = false;
    if (id == "liveRacingUseLan" || id == "liveRacingUseInternet") {
        if (online) online->StopServerBrowsing();
        askedForInternet = id == "liveRacingUseInternet";
        g.ListInternetServers = askedForInternet;
    }
    // The null test comes first because the two calls after it need the manager.
    if (g.ListInternetServers && (!online || !online->IsServiceAvailable() || !online->IsSignedIn())) {
        g.ListInternetServers = false;
        if (askedForInternet)
            showMessage(
                "Before you can join or host an Internet session, you must first sign in by clicking on TRELVAN SIGN "
                "IN "
                "on the main menu.");
    }
    MenuShell& shell = context_.shell;
    shell.SendToFlash(FormatBoolDataUpdate("liveRacingIsInternet", g.ListInternetServers));
    if (!g.ListInternetServers) {
        // Voice is cleared before sendStagingInfo, which reads GSVoice to decide whether the page
        // shows its voice chat message.
        g.GSVoice = 0;
        shell.SendToFlash(FormatBoolDataUpdate("useVoiceChat", false));
        sendStagingInfo(6, 4);
    }
    if (g.GSPlayerName.empty()) g.GSPlayerName = game.PersonalData->ProfileName;
    // Written after the checks above, so a refused Internet choice is stored as LAN.
    context_.engine.WriteRegistryGlobalData(true);
    if (!online) return;
    if (g.ListInternetServers) {
        // The devices are chosen before voice chat starts. The LAN branch closes both and ends the
        // voice session.
        online->SelectCaptureDevice(firstDevice(online->CaptureDevices()));
        online->SelectPlaybackDevice(firstDevice(online->PlaybackDevices()));
        online->StartVoiceChat(0);
    } else {
        online->SelectCaptureDevice(-1);
        online->SelectPlaybackDevice(-1);
        online->EndVoiceSession();
    }
    // The parameter asks for the LAN list, hence the negation.
    online->RefreshServerList(!g.ListInternetServers);
}

void RequestDispatcher::useVoiceChat(const XMLElement& action) {
    bool voice = false;
    if (!ReadParamBool(action, "value", voice)) return;
    _GlobalDataStruct& g = *context_.engine.game()->GlobalData;
    g.GSVoice = voice ? 1 : 0;
    context_.engine.WriteRegistryGlobalData(true);
    if (!g.ListInternetServers) {
        g.GSVoice = 0;
        context_.shell.SendToFlash(FormatBoolDataUpdate("useVoiceChat", false));
        showMessage("Voice Chat is not supported for LAN sessions.");
    }
}

// Turns a row of the player list into a player slot. Rows count occupied slots only, those with a
// port other than 0: with slots 0, 2 and 5 occupied, row 1 is slot 2.
void RequestDispatcher::currentStagingPlayerIndex(const XMLElement& action) {
    int wanted = 0;
    if (!ReadParamInt(action, "selectedIndex", wanted)) return;
    const mp::MV2PlayerRecord* players = context_.shell.StagingPlayers();
    // Stays the slot when the walk finds no such row or there are no player records.
    int slot = wanted;
    for (int i = 0, occupied = 0; players && i < kPlayerSlots; ++i) {
        if (players[i].port == 0) continue;
        if (occupied++ == wanted) {
            slot = i;
            break;
        }
    }
    // -1 means starting next to nobody, which is also what picking oneself gives. The game record
    // must exist here.
    context_.engine.game()->GlobalData->GSStartNextToIndex = slot == context_.gameRecord()->OwnSlot ? -1 : slot;
}

// Takes the host's changes in the staging room into the menus' copy of the course, then into the
// session record, and applies that to the race session. The read results are ignored, so a missing
// attribute does not stop the request.
void RequestDispatcher::stagingInfo(const XMLElement& action) {
    int course = context_.selectedCourse();
    ReadParamInt(action, "selectedCourseIndex", course);
    // Must come before selectedCopy(), which looks the copy up by this index; otherwise the laps
    // and distances would land in the previously selected course.
    context_.gameRecord()->RegistryCourseID = course;
    FrontEndCourse* copy = context_.selectedCopy();
    // An index outside the course tables ends the request before the session record is touched.
    if (!copy) return;
    _CourseDataStruct& c = copy->course;
    ReadParamInt(action, "selectedPathIndex", c.AltPathIndex);
    ReadParamInt(action, "lapCount", c.Laps);
    ReadParamFloat(action, "raceDistanceInMiles", c.FRaceDist);
    ReadParamFloat(action, "startAtInMiles", c.FStartAt);
    mp::MV2SessionData& staging = context_.shell.StagingSession();
    staging.courseIndex = course;
    staging.pathIndex = c.AltPathIndex;
    staging.lapCount = c.Laps;
    staging.raceDistance = c.FRaceDist;
    staging.startDistance = c.FStartAt;
    context_.shell.MPApplyHostSettings(staging);
}

void RequestDispatcher::joinServer(const XMLElement& action) {
    int server = 0;
    if (!ReadParamInt(action, "currentGameSpyID", server)) return;
    MenuOnline* online = context_.online;
    MenuShell& shell = context_.shell;
    std::string address;
    // Starts as a failure, so a missing manager or an unlisted server takes the same way out as a
    // refused connection.
    int result = -1;
    if (online && online->IsServerListed(server)) {
        closeVoiceDevices();
        result = online->ConnectToServer(server, address);
    }
    if (result != 0) {
        // While a connection is being made (1) or a race has started (3) the menus stay on their
        // page.
        if (shell.LiveRacingJoinState() != 1 && shell.LiveRacingJoinState() != 3)
            shell.SendToFlash(FormatStringDataUpdate("navigate", "mainMenuPage"));
        return;
    }
    // An address means the server is reached directly and can be joined now. An empty one means
    // the NAT negotiation is still running, so state 5 records the requested join.
    if (!address.empty())
        settings_.JoinSelectedServer();
    else
        shell.LiveRacingJoinState() = 5;
}

// Hosts a session from the menus: fills the host settings, saves them, starts the host, moves the
// menus to the staging room and fills the session record. Both parameters are required, and
// nothing has changed when one is missing.
void RequestDispatcher::hostServer(const XMLElement& action) {
    bool spectator = false, staticCams = false;
    if (!ReadParamBool(action, "spectatorHost", spectator) || !ReadParamBool(action, "hostUseStaticCams", staticCams))
        return;
    MV2Game& game = *context_.engine.game();
    _GlobalDataStruct& g = *game.GlobalData;
    MenuShell& shell = context_.shell;
    closeVoiceDevices();
    if (context_.online) context_.online->StopServerBrowsing();

    g.UseStaticCameras = staticCams;
    g.GSSpectator = spectator;
    g.GSIAmHost = true;
    g.GSHostIP = kHostAddress;
    g.GSHostPort = kHostPort;
    // The Internet session keeps the player name already set, while LAN takes the profile's. This
    // has to precede GSGameName, which is built from the player name.
    if (g.ListInternetServers) {
        g.GSMaxPlayers = kInternetPlayers;
    } else {
        g.GSPlayerName = game.PersonalData->ProfileName;
        g.GSMaxPlayers = kLanPlayers;
    }
    g.GSPassword.clear();
    g.GSStartNextToIndex = -1;
    g.GSGameName = "Movantris 2 KT in-game server: " + g.GSPlayerName;
    if (g.GSVoice != 0 && g.ListInternetServers) {
        g.GSVoice = 0;
        showMessage("Voice Chat is disabled when hosting an in-game Internet session.");
    }
    // Saved before the host starts, so the settings are kept even when the start fails.
    saveAllSettings();

    // A spectating host has no local rider. On failure the session record and the join state are
    // left untouched.
    if (!shell.MPStartHost(true, !spectator, nullptr, 0, context_.buildSport)) {
        shell.SendToFlash(FormatStringDataUpdate("navigate", "mainMenuPage"));
        return;
    }
    sendStagingInfo(3, 1);
    shell.SendToFlash(Printed("<dataUpdate id='micInputLevel' type='int' value=\"%d\" />\n", g.GSVOIPCaptureLevel));
    shell.SendToFlash(Printed("<dataUpdate id='playbackLevel' type='int' value=\"%d\" />\n", g.GSVOIPPlaybackLevel));
    shell.SendToFlash(
        Printed("<dataUpdate id='echoMyVoice' type='bool' value=\"%s\" />\n", g.GSVOIPEcho ? "true" : "false"));
    shell.SendToFlash("<dataUpdate id='gotoStaging' mode='host' />");

    mp::MV2SessionData& staging = shell.StagingSession();
    // The session record is filled only once the host runs, starting with no players and not
    // launched.
    copyName(staging.name, g.GSGameName);
    staging.players = 0;
    staging.launchState = 0;
    staging.sport = context_.buildSport;
    staging.courseIndex = context_.selectedCourse();
    // Without a selected copy these four values stay as the record had them.
    if (const FrontEndCourse* copy = context_.selectedCopy()) {
        staging.pathIndex = copy->course.AltPathIndex;
        staging.lapCount = copy->course.Laps;
        staging.raceDistance = copy->course.FRaceDist;
        staging.startDistance = copy->course.FStartAt;
    }
    staging.voice = g.GSVoice == 1 ? 1 : 0;
    shell.MPApplyHostSettings(staging);
    // The staging state is entered last, when the session settings have been applied.
    shell.LiveRacingJoinState() = 2;
}

// Starts the race from the staging room. Here the values flow the opposite way to stagingInfo: the
// session record is copied back into the game record and the menus' course copy, so the ride uses
// what was staged.
void RequestDispatcher::stagingRaceNow() {
    MV2Game& game = *context_.engine.game();
    MenuShell& shell = context_.shell;
    if (context_.online) context_.online->StopServerBrowsing();
    shell.LiveRacingJoinState() = 3;
    // Shows the wait cursor until the method returns, which covers the saving below.
    WaitCursor wait(shell);
    const mp::MV2SessionData& staging = shell.StagingSession();
    game.GameData->CourseID = staging.courseIndex;
    // Set before selectedCopy() so that it finds the staged course.
    game.GameData->RegistryCourseID = staging.courseIndex;
    if (FrontEndCourse* copy = context_.selectedCopy()) {
        copy->course.AltPathIndex = staging.pathIndex;
        copy->course.Laps = staging.lapCount;
        copy->course.FRaceDist = staging.raceDistance;
        copy->course.FStartAt = staging.startDistance;
    }
    game.GlobalData->GSEquipID = game.EquipData->EquipID;
    // Comes after the copying above, so the staged values are in place when the settings are
    // saved.
    settings_.SaveAllSettings(true);
    shell.MPSetStartTime(0);
    // The ride is not entered from this request; the event is left for the menu frame.
    shell.QueuedUIEvent() = kEnterRideNextFrameEvent;
}

// ---- signing in ----

void RequestDispatcher::refreshGameSpyProfiles(const XMLElement& action) {
    std::string address;
    if (!ReadParamString(action, "emailAddress", address) || address.empty()) return;
    // Kept even when there is no online manager to ask for the profiles.
    context_.engine.game()->GlobalData->OnlineEmailAddress = address;
    if (context_.online) context_.online->RefreshProfiles(address);
}

// Needs an address, a password and a profile, none of them empty. The address is stored before the
// agreement is asked for, so it stays even when the rider declines.
void RequestDispatcher::signIn(const XMLElement& action) {
    std::string address, password, profile;
    if (!ReadParamString(action, "emailAddress", address) || !ReadParamString(action, "password", password) ||
        !ReadParamString(action, "gameSpyProfileLabel", profile))
        return;
    if (address.empty() || password.empty() || profile.empty()) return;
    _GlobalDataStruct& g = *context_.engine.game()->GlobalData;
    g.OnlineEmailAddress = address;
    // The agreement is shown only while it has not been accepted. Declining leaves the flag false,
    // and the next line then ends the request; it will be asked again at the next sign-in.
    if (!g.GameSpyEULARead && context_.shell.ShowOnlineAgreement()) g.GameSpyEULARead = true;
    if (!g.GameSpyEULARead || !context_.online) return;
    // The menus only ever hold the mark of a stored password, which stands for it.
    if (password == MenuSettings::kStoredPasswordMark && !g.GSPlayerPassword.empty()) password = g.GSPlayerPassword;
    context_.online->SignIn(profile, password);
}

void RequestDispatcher::signOut() {
    if (context_.online) context_.online->SignOut();
    // Sent with or without a manager, so the menus show the signed-out state either way.
    context_.shell.SendToFlash(FormatStringDataUpdate("signInStatus", "notSignedIn"));
}

}  // namespace mv2::mainapp
