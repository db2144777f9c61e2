// The profiles page, drawn.
#include "mainapp/menus/profile_view.h"

#include <imgui.h>

#include <string>

namespace mv2::menus {

namespace {

// The row index doubles as the profile's index in the page. A click on a row only marks it; the
// buttons below then act on the mark.
void drawProfiles(ProfilePage& page, MenuDrawer& draw) {
    const auto profiles = page.profiles();
    for (int i = 0; i < static_cast<int>(profiles.size()); ++i) {
        const std::string shown = profiles[i].label + (i == page.currentProfile() ? "  (in use)" : "");
        if (draw.row("profile", i, shown, i == page.marked())) page.mark(i);
    }
    if (draw.button("Use This Profile")) page.useMarked();
    ImGui::SameLine();
    if (draw.button("Delete Profile")) page.deleteMarked();
    std::string name;
    // Stored on the page when the field is left, because Add and Duplicate take the name from
    // there.
    if (draw.editText("New profile name", page.newName(), name)) page.setNewName(name);
    if (draw.button("Add Profile")) page.addProfile();
    ImGui::SameLine();
    if (draw.button("Duplicate Profile")) page.duplicateMarked();
}

void drawValues(ProfilePage& page, MenuDrawer& draw) {
    if (draw.checkbox("Metric units", page.metric())) page.setMetric(!page.metric());
    // Shared by all the fields below: each reads it only right after its own editText returned
    // true.
    std::string edited;
    // Label, shown number and setWeight() all follow metric(), so the text typed is taken in the
    // unit the label names.
    if (draw.editText(page.metric() ? "Weight (kg)" : "Weight (lbs)", FormatNumber(page.weight(), 1), edited))
        page.setWeight(ReadFloat(edited));
    // A refused date sends nothing, so the session's date stays as it was.
    if (draw.editText("Birth date (mm/dd/yyyy)", page.birthDate(), edited)) page.setBirthDate(edited);
    // Must keep the order of heartRates(), since the same i picks the label, the rate and the zone
    // to set.
    static const char* const kRates[] = {"Maximum heart rate", "Zone 1 top", "Zone 2 top", "Zone 3 top",
                                         "Zone 3 bottom"};
    const auto rates = page.heartRates();
    for (int i = 0; i < 5; ++i)
        if (draw.editText(kRates[i], std::to_string(rates[i]), edited)) page.setHeartRate(i, ReadInt(edited));
    if (draw.editText("Drink interval (minutes)", std::to_string(page.drinkInterval()), edited))
        page.setDrinkInterval(ReadInt(edited));
}

}  // namespace

void DrawProfilePage(ProfilePage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "User Profiles");
    if (draw.button("Done")) page.done();
    ImGui::Columns(2, "##profileColumns", false);
    drawProfiles(page, draw);
    ImGui::NextColumn();
    drawValues(page, draw);
    // Back to one column before the window ends, so that the two-column layout is closed inside
    // the window that opened it.
    ImGui::Columns(1);
    draw.endPage();
}

}  // namespace mv2::menus
