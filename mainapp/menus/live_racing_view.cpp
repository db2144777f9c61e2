// The live-racing pages, drawn: the server list, the staging room and voice chat.
#include "mainapp/menus/live_racing_view.h"

#include <imgui.h>

namespace mv2::menus {

namespace {

// Keeps the order of the entries, so a picked position can be handed straight to the page.
std::vector<std::string> labelsOf(const std::vector<ListEntry>& entries) {
    std::vector<std::string> labels;
    for (const ListEntry& entry : entries) labels.push_back(entry.label);
    return labels;
}

// Moves to the next column before it writes, so a row of cells starts with TableNextRow() and
// needs no step of its own for the first one.
void cell(MenuDrawer& draw, const std::string& text) {
    ImGui::TableNextColumn();
    draw.text(text);
}

// The column buttons sit above the table and pass their position to sortBy(), so kColumns has to
// keep the order name, ping, players, course. The sorting itself is not done here: the rows appear
// in the order of the page's list.
void drawServers(LiveRacingPage& page, MenuDrawer& draw) {
    static const char* const kColumns[] = {"Server", "Ping", "Players", "Course"};
    for (int column = 0; column < 4; ++column) {
        ImGui::PushID(column);
        if (draw.button(kColumns[column])) page.sortBy(column);
        ImGui::PopID();
        // The last button gets no SameLine(), so the table starts on a new line.
        if (column < 3) ImGui::SameLine();
    }
    const auto servers = page.servers();
    // ImGui wants EndTable() only after a BeginTable() that returned true, so this leaves at once
    // when it did not. The height is fixed at 160, and a longer list scrolls inside it.
    if (!ImGui::BeginTable("##servers", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, ImVec2(0, 160))) return;
    for (int i = 0; i < static_cast<int>(servers.size()); ++i) {
        const RaceServer& server = servers[i];
        ImGui::TableNextRow();
        // The name is a selectable row, not plain text, so its column is opened here by hand
        // instead of through cell().
        ImGui::TableNextColumn();
        // chosenServer() looks the id up again for each row, so a click on one row can already
        // move the mark for the rows after it.
        if (draw.row("server", i, server.name, i == page.chosenServer())) page.chooseServer(i);
        cell(draw, server.ping);
        cell(draw, server.players);
        cell(draw, server.course);
    }
    ImGui::EndTable();
}

// Follows the same pattern as the server list, but its rows are plain text and cannot be picked.
void drawPlayers(LiveRacingPage& page, MenuDrawer& draw) {
    const auto players = page.players();
    if (!ImGui::BeginTable("##players", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, ImVec2(0, 100))) return;
    for (const ServerPlayer& player : players) {
        ImGui::TableNextRow();
        cell(draw, player.name);
        cell(draw, player.ping);
        cell(draw, player.timeInSession);
    }
    ImGui::EndTable();
}

void drawLobby(const std::vector<std::string>& names, MenuDrawer& draw) {
    if (names.empty()) return;
    draw.heading("Lobby");
    for (const std::string& name : names) draw.text(name);
}

// Levels and sensitivity are 0 to 100, sent when the rider lets go of the slider.
void drawLevel(MenuDrawer& draw, const char* label, int value, void (VoiceSettings::*set)(int), VoiceSettings& voice) {
    ImGui::SetNextItemWidth(320);
    ImGui::SliderInt(label, &value, 0, 100);
    draw.screen().addLastItem(label);
    if (ImGui::IsItemDeactivatedAfterEdit()) (voice.*set)(value);
}

}  // namespace

// Shared by the live-racing page and the staging room. Values are read from the settings in each
// frame and clicks go straight to their setters, so nothing is kept here between frames.
void DrawVoiceSettings(VoiceSettings& voice, MenuDrawer& draw) {
    draw.heading("Voice chat");
    if (draw.checkbox("Use voice chat", voice.useVoiceChat())) voice.setUseVoiceChat(!voice.useVoiceChat());
    // The choice returns a position in the list drawn here; chooseMicrophone() fetches the list
    // again and checks the position before it uses it.
    int chosen = draw.choice("Microphone", labelsOf(voice.microphones()), voice.currentMicrophone());
    if (chosen >= 0) voice.chooseMicrophone(chosen);
    chosen = draw.choice("Speakers", labelsOf(voice.speakers()), voice.currentSpeaker());
    if (chosen >= 0) voice.chooseSpeaker(chosen);
    drawLevel(draw, "Microphone sensitivity", voice.micSensitivity(), &VoiceSettings::setMicSensitivity, voice);
    drawLevel(draw, "Microphone level", voice.micInputLevel(), &VoiceSettings::setMicInputLevel, voice);
    drawLevel(draw, "Playback level", voice.playbackLevel(), &VoiceSettings::setPlaybackLevel, voice);
    if (draw.checkbox("Hear my own voice", voice.echoMyVoice())) voice.setEchoMyVoice(!voice.echoMyVoice());
}

void DrawLiveRacingPage(LiveRacingPage& page, VoiceSettings& voice, MenuDrawer& draw,
                        const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Live Racing");
    if (draw.button("Back")) page.back();
    ImGui::SameLine();
    // The label names the network in use and the one a click switches to, so the click has to send
    // the opposite of internet().
    if (draw.button(page.internet() ? "Internet (switch to LAN)" : "LAN (switch to Internet)")) {
        page.internet() ? page.useLan() : page.useInternet();
    }
    ImGui::SameLine();
    if (draw.button("Refresh")) page.refresh();
    ImGui::Columns(2, "##liveColumns", false);
    drawServers(page, draw);
    drawPlayers(page, draw);
    // The test follows the chosen server, which drops to -1 when its id leaves the list. join()
    // repeats the test and sends nothing in that case.
    if (draw.button("Join", page.chosenServer() >= 0)) page.join();
    ImGui::SameLine();
    if (draw.button("Host")) page.host();
    // These two checkboxes send no request by themselves; the page keeps them for the next join or
    // host.
    if (draw.checkbox("Host as a spectator", page.spectatorHost())) page.setSpectatorHost(!page.spectatorHost());
    if (draw.checkbox("Fixed cameras", page.hostUseStaticCams())) page.setHostUseStaticCams(!page.hostUseStaticCams());
    ImGui::NextColumn();
    // The voice settings are shown for Internet racing only, though join() sends their values on a
    // LAN as well.
    if (page.internet()) DrawVoiceSettings(voice, draw);
    drawLobby(page.lobby(), draw);
    ImGui::Columns(1);
    draw.endPage();
}

// Shows one page for two roles. The host gets a start button and editable race settings, while the
// others see the same race as text; the riders, voice settings and lobby are drawn for both.
void DrawStagingPage(StagingPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, page.hosting() ? "Staging Room (host)" : "Staging Room");
    if (draw.button("Leave")) page.leave();
    if (page.hosting()) {
        ImGui::SameLine();
        if (draw.button("Start Race")) page.raceNow();
    }
    ImGui::Columns(2, "##stagingColumns", false);
    draw.text("Riders in the session: " + std::to_string(page.peopleInSession()));
    draw.text("Start next to:");
    const auto players = page.players();
    for (int i = 0; i < static_cast<int>(players.size()); ++i)
        if (draw.row("player", i, players[i], i == page.currentPlayer())) page.choosePlayer(i);
    ImGui::NextColumn();
    // A working copy: the edits below collect in it and reach the page together through setRace().
    StagingRace race = page.race();
    if (page.hosting()) {
        bool changed = false;
        int chosen = draw.choice("Course", labelsOf(page.courses()), race.courseIndex);
        // A path index belongs to one course, so a new course starts at its first path. With
        // course 1 and path 3 set, picking course 2 gives course 2 and path 0.
        if (chosen >= 0) race.courseIndex = chosen, race.pathIndex = 0, changed = true;
        // Uses the index just changed above, so the routes of a newly picked course are listed in
        // the same frame.
        chosen = draw.choice("Route", labelsOf(page.paths(race.courseIndex)), race.pathIndex);
        if (chosen >= 0) race.pathIndex = chosen, changed = true;
        std::string edited;
        if (draw.editText("Laps", std::to_string(race.lapCount), edited))
            race.lapCount = ReadInt(edited), changed = true;
        if (draw.editText("Race distance (miles)", FormatNumber(race.raceDistanceInMiles, 2), edited))
            race.raceDistanceInMiles = ReadFloat(edited), changed = true;
        if (draw.editText("Start at (miles)", FormatNumber(race.startAtInMiles, 2), edited))
            race.startAtInMiles = ReadFloat(edited), changed = true;
        // Without an edit nothing is sent, so merely drawing the page does not overwrite the race.
        if (changed) page.setRace(race);
    } else {
        const auto courses = page.courses();
        // An index outside the list is shown as its number: with three courses, index 7 reads
        // "Course: 7" instead of reaching past the end.
        draw.text("Course: " + (race.courseIndex >= 0 && race.courseIndex < static_cast<int>(courses.size())
                                    ? courses[race.courseIndex].label
                                    : std::to_string(race.courseIndex)));
        draw.text("Laps: " + std::to_string(race.lapCount));
        draw.text("Race distance: " + FormatNumber(race.raceDistanceInMiles, 2) + " miles");
        draw.text("Start at: " + FormatNumber(race.startAtInMiles, 2) + " miles");
    }
    if (page.voiceChatOff()) draw.text("Voice chat is off in this session.");
    // Drawn even when the session has voice chat off, so the rider's settings can still be changed
    // here.
    DrawVoiceSettings(page.voice(), draw);
    drawLobby(page.lobby(), draw);
    ImGui::Columns(1);
    draw.endPage();
}

}  // namespace mv2::menus
