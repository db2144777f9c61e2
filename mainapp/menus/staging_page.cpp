/*
 * Reads the staging room out of the session's values and sends the rider's choices back as
 * requests. Two things are kept locally on top of the program's values: the starting place the
 * rider picked, and the race the host set. The host's copy wins only while this rider hosts, so a
 * joined rider sees the race the program sends. Leaving the room drops that copy.
 */
#include "mainapp/menus/staging_page.h"

#include "mainapp/menus/page_ids.h"

namespace mv2::menus {

std::vector<std::string> StagingPage::players() const {
    std::vector<std::string> names;
    for (const UpdateNode& item : session_.values().items("stagingPlayerList")) names.push_back(item.attribute("name"));
    return names;
}

// The pick was stored with the revision of the program's index at that time. Comparing it with the
// present revision tells whether the pick still stands or the program's index applies.
int StagingPage::currentPlayer() const {
    const unsigned revision = session_.values().revision("currentStagingPlayerIndex");
    return player_.holds(revision) ? player_.value() : session_.values().integer("currentStagingPlayerIndex");
}

void StagingPage::choosePlayer(int index) {
    // An index outside the present player list changes nothing and sends nothing.
    if (index < 0 || index >= static_cast<int>(players().size())) return;
    player_.set(index, session_.values().revision("currentStagingPlayerIndex"));
    session_.send(MenuRequest::Action("currentStagingPlayerIndex").param("selectedIndex", index));
}

std::vector<std::string> StagingPage::lobby() const {
    std::vector<std::string> names;
    for (const UpdateNode& item : session_.values().items("lobbyList")) names.push_back(item.attribute("name"));
    return names;
}

StagingRace StagingPage::race() const {
    // Both conditions count: a race left over from hosting is ignored once the session's mode is
    // no longer "host".
    if (hosting() && hostRace_) return *hostRace_;
    const MenuValues& values = session_.values();
    StagingRace race;
    race.courseIndex = ReadInt(values.attribute("stagingInfo", "selectedCourseIndex"));
    race.pathIndex = ReadInt(values.attribute("stagingInfo", "selectedPathIndex"));
    race.lapCount = ReadInt(values.attribute("stagingInfo", "lapCount"));
    race.raceDistanceInMiles = ReadFloat(values.attribute("stagingInfo", "raceDistanceInMiles"));
    race.startAtInMiles = ReadFloat(values.attribute("stagingInfo", "startAtInMiles"));
    return race;
}

std::vector<ListEntry> StagingPage::courses() const { return EntriesOf(session_.values().items("courseList")); }

// The paths are nested in the course's own item, so the index must be one into the same course
// list. An index outside it gives an empty list.
std::vector<ListEntry> StagingPage::paths(int course) const {
    const auto& items = session_.values().items("courseList");
    if (course < 0 || course >= static_cast<int>(items.size())) return {};
    return ParamListOf(items[course], "pathList").entries;
}

void StagingPage::setRace(const StagingRace& race) {
    if (!hosting()) return;
    // Kept as well as sent, so the host sees the change at once, before the program's own values
    // follow.
    hostRace_ = race;
    // The five fields go out together even when one changed. Distances are written with four
    // decimals, so 1.5 becomes "1.5000".
    session_.send(MenuRequest::Action("stagingInfo")
                      .param("selectedCourseIndex", race.courseIndex)
                      .param("selectedPathIndex", race.pathIndex)
                      .param("lapCount", race.lapCount)
                      .param("raceDistanceInMiles", FormatNumber(race.raceDistanceInMiles, 4))
                      .param("startAtInMiles", FormatNumber(race.startAtInMiles, 4)));
}

void StagingPage::raceNow() {
    if (hosting()) session_.send(MenuRequest::Action("stagingRaceNow"));
}

void StagingPage::leave() {
    // Without this, the next room this rider hosts would open with the race of the last one.
    hostRace_.reset();
    session_.goTo(kMainMenuPage);
}

}  // namespace mv2::menus
