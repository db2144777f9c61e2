/*
 * Describes most settings as rows of one table, so that a few generic methods can serve them all.
 * A row names the value to read and, for a choice, the list of its entries; the setters take the
 * update and parameter to send from the same row. Video modes, the saving location and the
 * language don't fit this pattern and have methods of their own. Changes are sent at once and
 * nothing is stored here, so the session's values remain the only state.
 */
#include "mainapp/menus/settings_page.h"

#include "mainapp/menus/page_ids.h"

namespace mv2::menus {

using Section = SettingsPage::Section;
using Kind = SettingsPage::Kind;

// A row gives section, kind, label, value id, list id, update id and parameter, by position. Only
// the kChoice rows have a list; the others must hold nullptr there. The ids are sent exactly as
// written and can't be derived from one another: the Speed flag is read from includeSpeedStats but
// sent as setincludeStatSpeedStats with the parameter includeStat. The table is built on the first
// call and lives until the program ends, so references to its rows stay valid.
const std::vector<SettingsPage::Setting>& SettingsPage::settings() {
    static const std::vector<Setting> kSettings = {
        {Section::kControls, Kind::kFlag, "Use steering", "useSteering", nullptr, "setUseSteering", "useSteering"},
        {Section::kControls, Kind::kFlag, "Show the direction arrow", "showDirectionalArrow", nullptr,
         "setShowDirectionalArrow", "showDirectionalArrow"},
        {Section::kControls, Kind::kFlag, "Reverse steering", "reverseSteering", nullptr, "setReverseSteering",
         "reverseSteering"},
        {Section::kControls, Kind::kFloat, "Steering multiplier", "steeringRunMultiplier", nullptr,
         "setSteeringRunMultiplier", "steeringRunMultiplier"},
        {Section::kControls, Kind::kInt, "Steering dead zone", "steeringDeadZone", nullptr, "setSteeringDeadZone",
         "steeringDeadZone"},
        {Section::kControls, Kind::kChoice, "Crash action", "currentCrashActionIndex", "crashActionList",
         "setCrashAction", "crashActionIndex"},
        {Section::kControls, Kind::kChoice, "External steering", "currentExternalSteeringDeviceIndex",
         "externalSteeringDeviceList", "setExternalSteeringDevice", "externalSteeringDeviceIndex"},
        {Section::kControls, Kind::kChoice, "Heart-rate receiver", "currentExternalHRDeviceIndex",
         "externalHRDeviceList", "setExternalHRReceiverDevice", "externalHRReceiverDeviceIndex"},
        {Section::kControls, Kind::kFlag, "Gears", "gearsEnabled", nullptr, "setGearsEnabled", "gearsEnabled"},
        {Section::kControls, Kind::kChoice, "Shift up button", "currentUpGearButtonIndex", "upGearButtonList",
         "setUpGearButton", "upGearButtonIndex"},
        {Section::kControls, Kind::kChoice, "Shift down button", "currentDownGearButtonIndex", "downGearButtonList",
         "setDownGearButton", "downGearButtonIndex"},
        {Section::kDisplay, Kind::kChoice, "Video quality", "currentVideoQualityIndex", "videoQualityList",
         "setVideoQuality", "qualityIndex"},
        {Section::kDisplay, Kind::kInt, "Traffic density", "ambientVehicleDensity", nullptr, "setAmbientVehicleDensity",
         "ambientVehicleDensity"},
        {Section::kDisplay, Kind::kFlag, "Fix for incompatible graphics cards", "useFixForIncompatibleGraphicsCard",
         nullptr, "setUseFixForIncompatibleGraphicsCard", "useFixForIncompatibleGraphicsCard"},
        {Section::kSound, Kind::kChoice, "Sound device", "currentSoundDeviceIndex", "soundDeviceList", "setSoundDevice",
         "deviceIndex"},
        {Section::kSound, Kind::kFlag, "Ambient sounds", "enableAmbientSounds", nullptr, "setEnableAmbientSounds",
         "enableAmbientSounds"},
        {Section::kStatistics, Kind::kChoice, "Sample rate", "currentSampleRateIndex", "sampleRateList",
         "setSampleRate", "sampleRateIndex"},
        {Section::kStatistics, Kind::kChoice, "Saving rides", "currentSaveMethodIndex", "saveMethodList",
         "setSaveMethod", "saveMethodIndex"},
        {Section::kStatistics, Kind::kFlag, "Speed", "includeSpeedStats", nullptr, "setincludeStatSpeedStats",
         "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Time", "includeTimeStats", nullptr, "setincludeStatTimeStats",
         "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Distance", "includeDistanceStats", nullptr, "setincludeStatDistanceStats",
         "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Lap", "includeLapStats", nullptr, "setincludeStatLapStats", "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Heart rate", "includeHeartRateStats", nullptr,
         "setincludeStatHeartRateStats", "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Cadence", "includeCadenceStats", nullptr, "setincludeStatCadenceStats",
         "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Power", "includePowerStats", nullptr, "setincludeStatPowerStats",
         "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Gear", "includeGearStats", nullptr, "setincludeStatGearStats",
         "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Grade", "includeGradeStats", nullptr, "setincludeStatGradeStats",
         "includeStat"},
        {Section::kStatistics, Kind::kFlag, "Altitude", "includeAltitudeStats", nullptr, "setincludeStatAltitudeStats",
         "includeStat"},
        {Section::kStatistics, Kind::kChoice, "Riders in the leader board", "currentLeaderBoardRiderCountIndex",
         "leaderBoardRiderCountList", "setLeaderBoardRiderSound", "readCountIndex"},
        {Section::kStatistics, Kind::kFlag, "Only live riders in the leader board", "onlyLiveRidersInLeaderBoard",
         nullptr, "setOnlyLiveRidersInLeaderBoard", "liveOnly"},
        {Section::kStatistics, Kind::kFlag, "Names above other riders", "showNamesAboveOtherRiders", nullptr,
         "setShowNamesAboveOtherRiders", "showNames"},
        {Section::kStatistics, Kind::kFlag, "Speeds above other riders", "showSpeedsAboveOtherRiders", nullptr,
         "setShowSpeedsAboveOtherRiders", "showSpeeds"},
    };
    return kSettings;
}

const char* SettingsPage::sectionName(Section section) {
    // There is no default case, so a compiler that warns about switches can point out a section
    // added without a name. The return below serves values outside the enum.
    switch (section) {
        case Section::kControls: return "Controls";
        case Section::kDisplay: return "Display";
        case Section::kSound: return "Sound";
        case Section::kStatistics: return "Statistics";
    }
    return "";
}

std::vector<ListEntry> SettingsPage::entries(const Setting& setting) const {
    // Flags and numbers have no list, so they get an empty one here and items() is not called with
    // a null id.
    return setting.listId ? EntriesOf(session_.values().items(setting.listId)) : std::vector<ListEntry>{};
}

// For the row "Use steering", true becomes the update setUseSteering with useSteering set to true.
// The row must come from settings() or be filled in the same way, since both ids are used
// unchecked.
void SettingsPage::setFlag(const Setting& setting, bool value) {
    session_.send(MenuRequest::Update(setting.updateId).param(setting.param, value));
}

// The number is sent as given; no range is applied here, so a caller that wants limits has to
// apply them first.
void SettingsPage::setInt(const Setting& setting, int value) {
    session_.send(MenuRequest::Update(setting.updateId).param(setting.param, value));
}

void SettingsPage::setFloat(const Setting& setting, float value) {
    // Sent as text with one decimal, so finer steps are lost on the way: the steering multiplier,
    // the only kFloat row, can be 1.5 but not 1.55.
    session_.send(MenuRequest::Update(setting.updateId).param(setting.param, FormatNumber(value, 1)));
}

// The position in this list is the adapter index that videoModes() and chooseVideoMode() expect.
std::vector<ListEntry> SettingsPage::adapters() const {
    return EntriesOf(session_.values().items("graphicsAdapterList"));
}

std::vector<ListEntry> SettingsPage::videoModes(int adapter) const {
    const auto& adapterItems = session_.values().items("graphicsAdapterList");
    // An adapter in the list brings its own modes, nested in its item. Any other index falls back
    // to the general list: with two adapters, 0 and 1 use their own modes, while -1 and 2 get the
    // general ones.
    if (adapter >= 0 && adapter < static_cast<int>(adapterItems.size()))
        return ParamListOf(adapterItems[adapter], "videoModeList").entries;
    return EntriesOf(session_.values().items("videoModeList"));
}

// The mode counts within the list videoModes() gives for this same adapter, so the two indexes
// belong together and travel in one request. Mode 3 of one adapter may be quite another mode on
// the next.
void SettingsPage::chooseVideoMode(int adapter, int mode) {
    session_.send(
        MenuRequest::Action("setGraphicsAdapter").param("videoModeIndex", mode).param("graphicsAdapterIndex", adapter));
}

// Carries no parameters, as the page has no location of its own to pass along.
void SettingsPage::chooseSavingLocation() { session_.send(MenuRequest::Action("doSaveLocation")); }

// Expects the language's id rather than a label to show, and passes it on unchanged.
void SettingsPage::setLanguage(const std::string& language) {
    session_.send(MenuRequest::Action("setLanguage").param("languageID", language));
}

// Only leaves the page: the setters have already sent each change, so there is nothing to save or
// to cancel here.
void SettingsPage::done() { session_.goTo(kMainMenuPage); }

}  // namespace mv2::menus
