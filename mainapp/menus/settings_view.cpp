// The settings page, drawn: one section at a time, each setting by its kind.
#include "mainapp/menus/settings_view.h"

#include <imgui.h>

namespace mv2::menus {

namespace {

// Keeps the order of the entries, so the index the drawer returns for a label is also the index in
// the program's list.
std::vector<std::string> labelsOf(const std::vector<ListEntry>& entries) {
    std::vector<std::string> labels;
    labels.reserve(entries.size());
    for (const ListEntry& entry : entries) labels.push_back(entry.label);
    return labels;
}

// Reads the value from the page on each call and hands a change back through the setter of the
// same kind, so the view keeps nothing between frames. A new kind needs its own case here: there
// is no default, and its rows would draw nothing.
void drawSetting(SettingsPage& page, const SettingsPage::Setting& setting, MenuDrawer& draw) {
    switch (setting.kind) {
        case SettingsPage::Kind::kFlag: {
            const bool value = page.flag(setting);
            // The drawer reports a click, not a new state, so the opposite of the value just read
            // is sent: false goes out as true.
            if (draw.checkbox(setting.label, value)) page.setFlag(setting, !value);
            break;
        }
        case SettingsPage::Kind::kChoice: {
            // A negative result means no pick in this frame. Zero is a real pick, the first entry.
            const int chosen = draw.choice(setting.label, labelsOf(page.entries(setting)), page.integer(setting));
            if (chosen >= 0) page.setInt(setting, chosen);
            break;
        }
        case SettingsPage::Kind::kInt: {
            std::string edited;
            // The edited text counts only when editText returns true, and it has to become a
            // number before the setter takes it.
            if (draw.editText(setting.label, std::to_string(page.integer(setting)), edited))
                page.setInt(setting, ReadInt(edited));
            break;
        }
        case SettingsPage::Kind::kFloat: {
            std::string edited;
            // The field shows one decimal, so 2.54 appears as 2.5.
            if (draw.editText(setting.label, FormatNumber(page.number(setting), 1), edited))
                page.setFloat(setting, ReadFloat(edited));
            break;
        }
    }
}

// Adapter and mode go out in one call, so picking either sends the other along as it stands. The
// mode list belongs to the adapter read at the top, even in the frame where another adapter is
// picked.
void drawVideoModes(SettingsPage& page, MenuDrawer& draw) {
    const int adapter = page.currentAdapter();
    const int chosenAdapter = draw.choice("Graphics adapter", labelsOf(page.adapters()), adapter);
    if (chosenAdapter >= 0) page.chooseVideoMode(chosenAdapter, page.currentVideoMode());
    const int chosenMode = draw.choice("Video mode", labelsOf(page.videoModes(adapter)), page.currentVideoMode());
    if (chosenMode >= 0) page.chooseVideoMode(adapter, chosenMode);
    draw.text(page.wideScreen() ? "Wide screen" : "Standard screen");
}

}  // namespace

void DrawSettingsPage(SettingsPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Settings");
    for (SettingsPage::Section section : {SettingsPage::Section::kControls, SettingsPage::Section::kDisplay,
                                          SettingsPage::Section::kSound, SettingsPage::Section::kStatistics}) {
        // Takes effect at once: the content below asks the page which section is shown, so it
        // already changes in the frame of the click.
        if (draw.button(SettingsPage::sectionName(section))) page.show(section);
        // Follows the last section button too, which puts Done on the same row.
        ImGui::SameLine();
    }
    if (draw.button("Done")) page.done();
    ImGui::Separator();
    if (page.shown() == SettingsPage::Section::kDisplay) drawVideoModes(page, draw);
    // The order of the table is the order of the rows on the page.
    for (const SettingsPage::Setting& setting : SettingsPage::settings())
        if (setting.section == page.shown()) drawSetting(page, setting, draw);
    if (page.shown() == SettingsPage::Section::kStatistics) {
        draw.text("RAW files are saved in:");
        draw.text(page.savingLocation());
        if (draw.button("Change Folder")) page.chooseSavingLocation();
        std::string language;
        if (draw.editText("Language", page.language(), language)) page.setLanguage(language);
    }
    draw.endPage();
}

}  // namespace mv2::menus
