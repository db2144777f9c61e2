/*
 * Takes a rider from a chosen server to the start of the race, one step per pass, as the shell's
 * join state directs. Connecting stores the host in the global data, retries until the session
 * starts and then moves the state to staging. Staging reads the session's changes once per pass
 * and acts on the first that applies: failure, loss, race start, then list or settings changes.
 * Settings from the session are kept in the shell's staging record, which the race start later
 * reads, so they must have been copied by an earlier pass.
 */
#include "mainapp/src/menu_frame/live_racing_join.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/menu_interface.h"
#include "mainapp/src/settings/equipment_catalog.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_online.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/menu_text.h"
#include "mainapp/src/settings/settings_push.h"

#include <algorithm>
#include <cstring>

namespace mv2::mainapp {

namespace {

// Both factors turn feet into the rider's unit. 5280 feet give 1.000 miles, or 1.610 km with this
// rounded factor.
constexpr float kKilometresPerFoot = 0.000305f;
constexpr float kMilesPerFoot = 0.0001894f;
constexpr const char* kNavigateMainMenu = "<dataUpdate id='navigate' type='string' value=\"mainMenuPage\" />";

// An empty list gives -1, which is passed on to the device selection as it is.
int firstDevice(const std::vector<VoiceDeviceEntry>& devices) { return devices.empty() ? -1 : devices.front().id; }

// A text of a record that travels: NUL-terminated inside its array, or cut at its end.
template <size_t N>
std::string recordText(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

}  // namespace

// Zeroed records would all claim slot 0 and could be taken for a rider who owns that slot; -1
// matches no assigned slot.
LiveRacingJoin::LiveRacingJoin(Setup setup) : s_(std::move(setup)) {
    for (mp::MV2PlayerRecord& player : players_) player.slot = -1;
}

void LiveRacingJoin::send(const std::string& xml) { s_.context->shell.SendToFlash(xml); }

// The state is read once, so a step that changes it takes effect on the next pass.
void LiveRacingJoin::Step() {
    switch (s_.context->shell.LiveRacingJoinState()) {
        case kJoinRequested: s_.settings->JoinSelectedServer(); break;
        case kConnecting: connect(); break;
        case kStaging: staging(); break;
        default: break;
    }
}

// Each early return leaves the state at connecting, so the next pass tries again. An unchanged
// host list does not hold the attempt back; only a changed list without an address does.
void LiveRacingJoin::connect() {
    // A LAN search that has just listed only free entries has found nothing yet.
    if (s_.session->GetHostList(hosts_) &&
        std::all_of(hosts_.begin(), hosts_.end(), [](const mp::MV2HostListEntry& e) { return e.address[0] == 0; }))
        return;
    MV2Game* game = s_.context->engine.game();
    if (!game || !game->GlobalData) return;
    _GlobalDataStruct& g = *game->GlobalData;
    const std::string host = s_.settings->joinHost();
    const int port = s_.settings->joinPort();
    // The global data is set and written before the attempt, so it already names this host when
    // the session starts. With -1 as the start-next-to index no table entry matches, and the
    // staging room marks the rider's own row.
    g.GSIAmHost = false;
    g.GSHostIP = host;
    g.GSHostPort = port;
    g.GSStartNextToIndex = -1;
    s_.context->engine.WriteRegistryGlobalData(true);
    // The client's own port follows the host's, as the session's other clients do.
    if (!s_.session->ConnectToHost(host, port, port + 1, s_.context->buildSport)) return;

    MenuOnline* online = s_.context->online;
    // The devices are selected before voice chat starts, and the menus get the levels afterwards.
    // The usage report also runs when voice is on but there is no online object.
    if (g.GSVoice != 0 && online) {
        online->SelectCaptureDevice(firstDevice(online->CaptureDevices()));
        online->SelectPlaybackDevice(firstDevice(online->PlaybackDevices()));
        online->StartVoiceChat(1);
        send(Printed("<dataUpdate id='micInputLevel' type='int' value=\"%d\" />\n", g.GSVOIPCaptureLevel));
        send(Printed("<dataUpdate id='playbackLevel' type='int' value=\"%d\" />\n", g.GSVOIPPlaybackLevel));
        send(Printed("<dataUpdate id='echoMyVoice' type='bool' value=\"%s\" />\n", g.GSVOIPEcho ? "true" : "false"));
    } else if (s_.trackUsage) {
        s_.trackUsage();
    }
    send("<dataUpdate id='gotoStaging' mode='join' />");
    s_.context->shell.LiveRacingJoinState() = kStaging;
}

void LiveRacingJoin::staging() {
    MV2Game* game = s_.context->engine.game();
    if (!game || !game->GlobalData || !game->GameData) return;
    MenuShell& shell = s_.context->shell;
    JoinStateChanges changes = s_.session->GetStateChanges();
    // The slot is stored before the list is drawn, because the "(me)" row is found by it. Forcing
    // a list change makes that row appear even when the session reported only the slot.
    if (changes.mySlotAssigned) {
        game->GameData->OwnSlot = s_.session->GetMySlot();
        changes.playerListChanged = true;
    }
    if (changes.connectionFailed) {
        // Voice and server browsing end before the session itself does.
        if (MenuOnline* online = s_.context->online) {
            online->EndVoiceSession();
            online->StopServerBrowsing();
        }
        s_.session->EndSession();
        // The session is gone: the rider may choose a server again.
        shell.LiveRacingJoinState() = kIdle;
        send(kNavigateMainMenu);
        shell.ShowMessageBox(kNoAnswer, kErrorIcon, kTitle);
    } else if (changes.connectionLost) {
        // The session itself reports the lost host to the ride.
    } else if (changes.raceStarted) {
        startRace();
    } else if ((changes.playerListChanged || changes.sessionDataChanged) && shell.QueuedUIEvent() != kEnterRideEvent) {
        // This branch is skipped once the ride's entry is queued, so the players and settings are
        // then left as they are.
        s_.session->GetNewPlayerList(players_);
        const _GlobalDataStruct& g = *game->GlobalData;
        if ((shell.PelotonLAN() || (g.GSSpectator && !g.GSIAmHost)) && changes.sessionDataChanged) {
            // Stations that only follow the host ride as soon as it has set the race.
            copySession();
            send(kNavigateMainMenu);
            s_.menus->InjectRequest("<requestAction id=\"stagingRaceNow\"/>");
        } else {
            refreshStagingRoom();
        }
    }
}

// Nothing is fetched from the session here; the race uses the staging record as last copied. A
// course without a front-end copy still becomes the current one, but its path, laps and distances
// are not applied. Settings are saved before the ride is queued.
void LiveRacingJoin::startRace() {
    MenuShell& shell = s_.context->shell;
    WaitCursor wait(shell);
    MV2Game& game = *s_.context->engine.game();
    const mp::MV2SessionData& session = shell.StagingSession();
    game.GameData->CourseID = session.courseIndex;
    game.GameData->RegistryCourseID = session.courseIndex;
    if (FrontEndCourse* copy = s_.context->copyOf(session.courseIndex)) {
        copy->course.AltPathIndex = session.pathIndex;
        copy->course.Laps = session.lapCount;
        copy->course.FRaceDist = session.raceDistance;
        copy->course.FStartAt = session.startDistance;
    }
    s_.settings->SaveAllSettings(true);
    shell.QueuedUIEvent() = kEnterRideNextFrameEvent;
}

void LiveRacingJoin::copySession() {
    mp::MV2SessionData& session = s_.context->shell.StagingSession();
    s_.session->GetNewCourseData(session);
    // A negative count, such as -1, is stored as 0 laps, and the flag keeps it distinct from a
    // session that really sent 0.
    if (session.lapCount < 0) {
        session.lapCount = 0;
        s_.context->engine.game()->GlobalData->SessionWithoutLaps = true;
    }
}

void LiveRacingJoin::refreshStagingRoom() {
    MV2Game& game = *s_.context->engine.game();
    const _GlobalDataStruct& g = *game.GlobalData;
    const _GameStruct& record = *game.GameData;
    DataUpdateWriter writer;
    writer.Begin(false);
    writer.BeginArray("stagingPlayerList");
    int rows = 0, currentRow = -1, ownRow = -1;
    for (int i = 0; i < mp::kMaxSlots; ++i) {
        const mp::MV2PlayerRecord& player = players_[i];
        // Records without an address are unused and get no row, so row numbers run behind table
        // indexes. With entries at 0, 2 and 5, a start-next-to index of 5 becomes row 2.
        if (player.address == 0) continue;
        std::string row = player.talking ? kTalking : "";
        const std::string name = recordText(player.name);
        if (player.slot == record.OwnSlot) {
            row += name + " (me)";
            ownRow = rows;
        } else if (player.equipmentId < 0) {
            row += name;
        } else {
            // A ride distance of 13200 feet shows as "(at: 2.5)" in miles and "(at: 4.0)" in
            // kilometres.
            const float distance = player.rideDistance * (record.MetricUnits ? kKilometresPerFoot : kMilesPerFoot);
            const char* machine = s_.context->equipment.GetDeviceShortName(s_.context->buildSport, player.equipmentId);
            row +=
                name + Printed(" (at: %-3.1f)", static_cast<double>(distance)) + " using: " + (machine ? machine : "");
        }
        writer.AddItem({"player"}, {row}, false, "name");
        if (i == g.GSStartNextToIndex) currentRow = rows;
        ++rows;
    }
    // The menus' index is a row of the list, not a slot of the table.
    if (currentRow < 0) currentRow = ownRow;
    writer.EndArray();
    writer.End();
    send(writer.text());

    // The settings are copied before they are sent, so the room shows current values even when
    // only the player list changed. A host gets just the number of people.
    copySession();
    const mp::MV2SessionData& session = s_.context->shell.StagingSession();
    if (g.GSIAmHost)
        send(Printed("<dataUpdate id='stagingInfo'\n\tpeopleInSession=\"%d\"\n/>", rows));
    else
        send(
            Printed("<dataUpdate id='stagingInfo'\n\tselectedCourseIndex=\"%d\"\n\tselectedPathIndex=\"%d\"\n"
                    "\tlapCount=\"%d\"\n\traceDistanceInMiles=\"%6.4f\"\n\tstartAtInMiles=\"%6.4f\"\n"
                    "\tdisplayVoiceChatMessage=\"%s\"\n\tpeopleInSession=\"%d\"\n/>",
                    session.courseIndex, session.pathIndex, session.lapCount, static_cast<double>(session.raceDistance),
                    static_cast<double>(session.startDistance), session.voice == 0 ? "true" : "false", rows));
    // The index refers to the list just sent, so it goes last. It is -1 when neither the chosen
    // entry nor the own record has a row.
    send(Printed("<dataUpdate id='currentStagingPlayerIndex' type='int' value=\"%d\" />", currentRow));
}

}  // namespace mv2::mainapp
