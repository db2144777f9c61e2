#pragma once

namespace tinyxml2 {
class XMLElement;
}

namespace mv2::mainapp {

class SettingsLists;
struct MenuSettingsContext;

// The settings pages' changes: each arrives as an element whose id names the
// setting, with its values as parameters. A value goes at once into the engine's
// records or the menus' copy of the selected course, converted where the record
// keeps another unit; some are echoed back, and the lists that depend on the
// change are sent again. The registry sees them when the settings are saved.
class SettingsUpdates {
public:
    SettingsUpdates(MenuSettingsContext& context, SettingsLists& lists) : context_(context), lists_(lists) {}

    // True when the id names a setting and it was applied; false for an unknown id
    // or a missing parameter, which change nothing.
    bool ApplyDataUpdateFromUI(const tinyxml2::XMLElement& update);

private:
    enum class Refresh { None, Profile, Rider, Course, Equipment, Controls };
    struct Setting;
    static const Setting kSettings[];

    bool pacerList(const tinyxml2::XMLElement& update);
    bool setMetric(const tinyxml2::XMLElement& update);
    bool setWeightInLbs(const tinyxml2::XMLElement& update);
    bool setBirthdate(const tinyxml2::XMLElement& update);
    bool setTargetHRZones(const tinyxml2::XMLElement& update);
    bool setDrinkInterval(const tinyxml2::XMLElement& update);
    bool setGenderOption(const tinyxml2::XMLElement& update);
    bool setBikeStyle(const tinyxml2::XMLElement& update);
    bool setLapCount(const tinyxml2::XMLElement& update);
    bool setRaceDistanceInMiles(const tinyxml2::XMLElement& update);
    bool setRaceTime(const tinyxml2::XMLElement& update);
    bool selectCourse(const tinyxml2::XMLElement& update);
    bool setCourseParams(const tinyxml2::XMLElement& update);
    bool setEquipment(const tinyxml2::XMLElement& update);
    bool setAutoClock(const tinyxml2::XMLElement& update);
    bool setPauseEnabled(const tinyxml2::XMLElement& update);
    bool setUseSteering(const tinyxml2::XMLElement& update);
    bool setShowDirectionalArrow(const tinyxml2::XMLElement& update);
    bool setReverseSteering(const tinyxml2::XMLElement& update);
    bool setSteeringRunMultiplier(const tinyxml2::XMLElement& update);
    bool setSteeringDeadZone(const tinyxml2::XMLElement& update);
    bool setCrashAction(const tinyxml2::XMLElement& update);
    bool setExternalSteeringDevice(const tinyxml2::XMLElement& update);
    bool setExternalHRReceiverDevice(const tinyxml2::XMLElement& update);
    bool setUpGearButton(const tinyxml2::XMLElement& update);
    bool setDownGearButton(const tinyxml2::XMLElement& update);
    bool setGearsEnabled(const tinyxml2::XMLElement& update);
    bool setVideoQuality(const tinyxml2::XMLElement& update);
    bool setAmbientVehicleDensity(const tinyxml2::XMLElement& update);
    bool setUseFixForIncompatibleGraphicsCard(const tinyxml2::XMLElement& update);
    bool setSoundDevice(const tinyxml2::XMLElement& update);
    bool setEnableAmbientSounds(const tinyxml2::XMLElement& update);
    bool setSampleRate(const tinyxml2::XMLElement& update);
    bool setSaveMethod(const tinyxml2::XMLElement& update);
    bool setIncludeStat(const tinyxml2::XMLElement& update);
    bool setLeaderBoardRiderSound(const tinyxml2::XMLElement& update);
    bool setOnlyLiveRidersInLeaderBoard(const tinyxml2::XMLElement& update);
    bool setShowNamesAboveOtherRiders(const tinyxml2::XMLElement& update);
    bool setShowSpeedsAboveOtherRiders(const tinyxml2::XMLElement& update);

    void refresh(Refresh lists);
    void echo(const char* id, bool value);
    void echo(const char* id, int value);

    MenuSettingsContext& context_;
    SettingsLists& lists_;
};

}  // namespace mv2::mainapp
