// The rider and pacer pages, drawn.
#include "mainapp/menus/rider_view.h"

#include <imgui.h>

namespace mv2::menus {

namespace {

// Keeps the order, so an index chosen among the labels is also the index in the entries.
std::vector<std::string> labelsOf(const std::vector<ListEntry>& entries) {
    std::vector<std::string> labels;
    for (const ListEntry& entry : entries) labels.push_back(entry.label);
    return labels;
}

// Each pair holds the type id the page works with and the label shown; the order here is the order
// in the combo.
const std::vector<std::pair<std::string, std::string>>& pacerTypes() {
    static const std::vector<std::pair<std::string, std::string>> kTypes = {
        {"constantSpeed", "Constant speed"},
        {"constantPower", "Constant power"},
        {"pastPerformance", "Past performance"},
        {"ultraRabbit", "Ultra rabbit"},
    };
    return kTypes;
}

void drawPacer(PacerPage& page, int index, const Pacer& pacer, MenuDrawer& draw) {
    // Every pacer has widgets with the same labels, so the index goes on ImGui's id stack to tell
    // them apart. PopID below must match it on every path.
    ImGui::PushID(index);
    draw.heading(pacer.name);
    std::string edited;
    if (draw.editText("Name", pacer.name, edited)) page.setName(index, edited);
    std::vector<std::string> typeLabels;
    // A type not in the table shows as the first entry, but nothing is changed until the rider
    // picks one.
    int current = 0;
    for (size_t i = 0; i < pacerTypes().size(); ++i) {
        typeLabels.push_back(pacerTypes()[i].second);
        if (pacerTypes()[i].first == pacer.type) current = static_cast<int>(i);
    }
    const int type = draw.choice("Kind", typeLabels, current);
    // The call edits the page's list, not the pacer drawn here, so the fields below still follow
    // the old type for the rest of this frame.
    if (type >= 0) page.setType(index, pacerTypes()[type].first);
    // The entries' order fixes the numbers: 0 is female and 1 is male, both when showing and when
    // reading the choice.
    const int gender = draw.choice("Gender", {"Female", "Male"}, pacer.gender == "female" ? 0 : 1);
    if (gender >= 0) page.setGender(index, gender == 0 ? "female" : "male");
    if (pacer.type == "constantPower" && draw.editText("Power (watts)", pacer.power, edited))
        page.setValue(index, edited);
    if (pacer.type == "constantSpeed" && draw.editText("Speed", pacer.speed, edited)) page.setValue(index, edited);
    if (pacer.type == "pastPerformance") {
        const auto files = page.performances();
        // Stays -1 when the pacer's file is not among the performances, so that no ride is passed
        // off as the current one.
        int file = -1;
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i] == pacer.ppf) file = static_cast<int>(i);
        const int chosen = draw.choice("Ride", files, file);
        if (chosen >= 0) page.setPerformance(index, files[chosen]);
    }
    // Comes last because after a removal the index would name the next pacer, or none.
    if (draw.button("Remove")) page.remove(index);
    ImGui::PopID();
}

}  // namespace

void DrawRiderPage(RiderPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Rider");
    if (draw.button("Done")) page.done();
    // A choice is -1 in frames where nothing was picked, so a request goes out only on an actual
    // pick, not each frame.
    const int gender = draw.choice("Rider", labelsOf(page.genders()), page.currentGender());
    if (gender >= 0) page.chooseGender(gender);
    const int style = draw.choice("Bike", labelsOf(page.bikeStyles()), page.currentBikeStyle());
    if (style >= 0) page.chooseBikeStyle(style);
    draw.text("Custom textures:");
    ImGui::SameLine();
    draw.text(page.textureFolder());
    if (draw.button("Choose Folder")) page.chooseTextureFolder();
    draw.endPage();
}

void DrawPacerPage(PacerPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Pacers");
    if (draw.button("Done")) page.done();
    ImGui::SameLine();
    // At 31 pacers the button is disabled; add() checks the same limit itself.
    if (draw.button("Add Pacer", static_cast<int>(page.pacers().size()) < PacerPage::kMaxPacers)) page.add();
    ImGui::BeginChild("##pacers");
    // Taken after the Add button, so a pacer added in this frame is drawn at once.
    const std::vector<Pacer> pacers = page.pacers();  // a copy: a change below edits the page's list
    for (int i = 0; i < static_cast<int>(pacers.size()); ++i) drawPacer(page, i, pacers[i], draw);
    // ImGui wants EndChild after every BeginChild, whatever that returned, so it must not become
    // conditional.
    ImGui::EndChild();
    draw.endPage();
}

}  // namespace mv2::menus
