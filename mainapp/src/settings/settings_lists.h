#pragma once

#include <string>
#include <vector>

namespace mv2::mainapp {

struct MenuSettingsContext;
struct MenuVideoMode;

// The eight builders of the lists and current values that the settings pages
// show, from the engine's records, the equipment library's device lists, the
// rendering engine's video modes and the menus' copies of the course records.
// Each returns false and sends nothing while the menus are not started.
//
// The pages show the selected course: in menu mode the game record's course
// index is -1, so "currentCourseIndex" and the course's values follow the
// selection.
class SettingsLists {
public:
    explicit SettingsLists(MenuSettingsContext& context) : context_(context) {}

    bool SendEquipmentLists();
    bool SendDisplayOptionLists();
    bool SendCourseList();
    bool SendPerformanceLists();
    bool SendRiderOptionLists();
    bool SendControlOptionLists();
    bool SendProfileLists();
    bool SendVideoAndSoundLists();

    // The credits of the course page.
    static const char* const kCreditsText;

private:
    bool send(const std::string& message);
    // The listed video modes of the current subsystem (32 bits, wider than 799
    // pixels; the windowed mode always) with their ids and labels, and the
    // position of the current mode among them.
    struct ListedMode {
        std::string id, label;
    };
    std::vector<ListedMode> listedModes(int* currentPosition) const;
    // "currentVideoQualityIndex" and "ambientVehicleDensity" of the selected course.
    void sendVideoQuality();

    MenuSettingsContext& context_;
};

}  // namespace mv2::mainapp
