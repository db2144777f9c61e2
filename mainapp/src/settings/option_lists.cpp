// The display, control, video and sound pages.
#include "mainapp/src/settings/settings_lists.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/menu_text.h"
#include "mainapp/src/settings/settings_conversions.h"
#include "mainapp/src/settings/video_modes.h"

namespace mv2::mainapp {

namespace {

// Full-screen modes narrower than this many pixels stay off the list; a width of exactly 800 is
// kept.
constexpr int kNarrowestListedMode = 800;
constexpr int kListedAdapters = 2;

// The flags are tested from the strongest reduction down and the first one set decides, so a
// course with both NoGrass and NoTreeShadows gives 2, not 1. With no flag set the result is 0, the
// full quality.
int videoQualityIndex(const _CourseDataStruct& course) {
    if (course.NoLightmaps) return 4;
    if (course.FiftyPercentTrees) return 3;
    if (course.NoTreeShadows) return 2;
    if (course.NoGrass) return 1;
    return 0;
}

}  // namespace

// Hands back the shell's result, which the methods below ignore: their own true means that the
// records were there and the updates were handed over, not that each one arrived.
bool SettingsLists::send(const std::string& message) { return context_.shell.SendToFlash(message); }

// Sends one small update per control, read straight from the personal record. False means that
// nothing was sent, because the menus have not started or the record is missing.
bool SettingsLists::SendDisplayOptionLists() {
    if (!context_.shell.MenusStarted()) return false;
    MV2Game* game = context_.engine.game();
    if (!game || !game->PersonalData) return false;
    const _PersonalDataStruct& p = *game->PersonalData;
    // The page wants a list position, so the stored rate is converted; the save method below is
    // sent as the stored number itself.
    send(FormatIntDataUpdate("currentSampleRateIndex", SampleRateIndex(p.SampleRate)));
    send(FormatIntDataUpdate("currentSaveMethodIndex", p.AutoSave));
    // Pairs each check box id with its flag in the record, so a new statistic needs just one more
    // entry here.
    const std::pair<const char*, bool> statistics[] = {
        {"includeSpeedStats", p.StatBikeSpeed},       {"includeTimeStats", p.StatBikeTime},
        {"includeDistanceStats", p.StatBikeDistance}, {"includeLapStats", p.StatBikeLap},
        {"includeHeartRateStats", p.StatBikeHR},      {"includeCadenceStats", p.StatBikeCadence},
        {"includePowerStats", p.StatBikePower},       {"includeGearStats", p.StatBikeGear},
        {"includeGradeStats", p.StatBikeGrade},       {"includeAltitudeStats", p.StatBikeAlt},
    };
    for (const auto& [id, value] : statistics) send(FormatBoolDataUpdate(id, value));
    send(FormatIntDataUpdate("currentLeaderBoardRiderCountIndex", p.NumInLeaderBoard));
    send(FormatBoolDataUpdate("onlyLiveRidersInLeaderBoard", p.LiveOnlyInLeaderBoard));
    send(FormatBoolDataUpdate("showNamesAboveOtherRiders", p.PacerLabels));
    send(FormatBoolDataUpdate("showSpeedsAboveOtherRiders", p.PacerSpeed));
    return true;
}

// Works like SendDisplayOptionLists but draws on three records, and all three are tested before
// the first update so that the page is never left half filled for want of one.
bool SettingsLists::SendControlOptionLists() {
    if (!context_.shell.MenusStarted()) return false;
    MV2Game* game = context_.engine.game();
    if (!game || !game->GameData || !game->EquipData || !game->PersonalData) return false;
    const _GameStruct& g = *game->GameData;
    const _EquipmentStruct& e = *game->EquipData;
    send(FormatIntDataUpdate("currentCrashActionIndex", e.CrashAngle));
    send(FormatBoolDataUpdate("useSteering", g.Steering));
    send(FormatBoolDataUpdate("showDirectionalArrow", game->PersonalData->DirArrow));
    send(FormatBoolDataUpdate("reverseSteering", e.Reverse));
    send(FormatFloatDataUpdate("steeringRunMultiplier", e.TurnMult, 1));
    send(FormatIntDataUpdate("steeringDeadZone", e.DeadZone));
    send(FormatIntDataUpdate("currentExternalSteeringDeviceIndex", e.ExternalSteering));
    send(FormatIntDataUpdate("currentExternalHRDeviceIndex", e.ExternalHR));
    // No flag is read for this: gears count as enabled as soon as either button is set. Up 0 and
    // down 5 gives true, both 0 gives false.
    send(FormatBoolDataUpdate("gearsEnabled", g.ShiftUpButton != 0 || g.ShiftDownButton != 0));
    send(FormatIntDataUpdate("currentUpGearButtonIndex", g.ShiftUpButton));
    send(FormatIntDataUpdate("currentDownGearButtonIndex", g.ShiftDownButton));
    return true;
}

// Walks the modes of whichever adapter is selected at the time of the call and keeps the windowed
// entry and the wide enough 32-bit ones. The position handed back counts listed entries, not mode
// indexes: with windowed at 0, 640 x 480 at 1 and 1024 x 768 at 2, all 32-bit, a current mode of 2
// gives position 1. It stays 0 if the current mode is not listed, and a null pointer skips it.
std::vector<SettingsLists::ListedMode> SettingsLists::listedModes(int* currentPosition) const {
    std::vector<ListedMode> listed;
    if (currentPosition) *currentPosition = 0;
    VideoModeList* modes = context_.videoModes;
    if (!modes) return listed;
    const int current = modes->currentVideoMode();
    for (int index = 0; index < modes->numVideoModes(); ++index) {
        std::optional<MenuVideoMode> mode = modes->videoModeInfo(index);
        if (!mode) continue;
        if (mode->windowed) {
            // The size before the entry is added is the position it is about to take.
            if (index == current && currentPosition) *currentPosition = static_cast<int>(listed.size());
            listed.push_back({"windowed", "windowed"});
            continue;
        }
        // The windowed entry has been dealt with above, so neither the depth nor the width test
        // can drop it.
        if (mode->depth != 32 || mode->width < kNarrowestListedMode) continue;
        if (index == current && currentPosition) *currentPosition = static_cast<int>(listed.size());
        // The bare size serves as the id and the label adds a suffix, as in "1024 x 768" and "1024
        // x 768 (Fullscreen)".
        std::string size = Printed("%u x %u", static_cast<unsigned>(mode->width), static_cast<unsigned>(mode->height));
        listed.push_back({size, size + " (Fullscreen)"});
    }
    return listed;
}

// Quality and vehicle density belong to the selected course's copy, not to the game record, so
// without a copy neither is sent.
void SettingsLists::sendVideoQuality() {
    const FrontEndCourse* copy = context_.selectedCopy();
    if (!copy) return;
    send(FormatIntDataUpdate("currentVideoQualityIndex", videoQualityIndex(copy->course)));
    send(FormatIntDataUpdate("ambientVehicleDensity", copy->course.VehicleDensity));
}

// Collects the mode, adapter and sound lists in one writer and sends them as a single message,
// then sends the plain values one by one. The list of modes is built first for the current adapter
// and then again for each adapter on offer.
bool SettingsLists::SendVideoAndSoundLists() {
    if (!context_.shell.MenusStarted()) return false;
    MV2Game* game = context_.engine.game();
    if (!game || !game->GameData) return false;
    const _GameStruct& g = *game->GameData;

    int currentPosition = 0;
    std::vector<ListedMode> modes = listedModes(&currentPosition);
    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("videoModeList");
    for (const ListedMode& mode : modes) writer.AddItem({"videoMode", "label"}, {mode.id, mode.label}, false, "id");
    writer.EndArray();
    writer.AddArrayInt("currentVideoModeIndex", currentPosition);

    writer.BeginArray("graphicsAdapterList");
    int currentSubSystem = 0;
    // Without a mode list the adapter array is still written, but empty, and the current adapter
    // index stays 0.
    if (VideoModeList* list = context_.videoModes) {
        currentSubSystem = list->currentSubSystem();
        // Remembered before the loop, because selecting another adapter to read its modes disturbs
        // the current choice.
        const int currentMode = list->currentVideoMode();
        for (int adapter = 0; adapter < list->numSubSystems() && adapter < kListedAdapters; ++adapter) {
            // Has to come before listedModes below, which reads the modes of the selected adapter.
            list->setSubSystem(adapter);
            bool primary = adapter == 0;
            writer.AddItem({"adapter", "label"},
                           {primary ? "primary" : "secondary", primary ? "Primary Adapter" : "Secondary Adapter"}, true,
                           "id");
            writer.BeginParams();
            writer.BeginParamWithAttribute("videoModeList", "selectedIndex", currentPosition);
            for (const ListedMode& mode : listedModes(nullptr))
                writer.AddElement("videoMode", mode.id, "label", mode.label);
            writer.EndParam();
            writer.EndParams("adapter");
        }
        // Puts the user's choice back, adapter first, since a mode index has meaning only within
        // its adapter.
        list->setSubSystem(currentSubSystem);
        list->setVideoMode(currentMode);
    }
    writer.EndArray();
    writer.AddArrayInt("currentGraphicsAdapterIndex", currentSubSystem);

    writer.BeginArray("soundDeviceList");
    // "None" takes position 0, so the first real device is at position 1.
    writer.AddItem({"soundDevice", "label"}, {"none", "None"}, false, "id");
    for (const std::string& device : context_.engine.SoundDeviceNames())
        writer.AddItem({"soundDevice", "label"}, {device, device}, false, "id");
    writer.EndArray();
    writer.AddArrayInt("currentSoundDeviceIndex", g.Sound);
    writer.End();
    send(writer.text());

    send(FormatBoolDataUpdate("wideScreen", g.WideAspectRatio));
    // The global record is not among the preconditions above, so it is tested here; without it the
    // value sent is false.
    send(FormatBoolDataUpdate("useFixForIncompatibleGraphicsCard",
                              game->GlobalData && game->GlobalData->UseShaderPipeline));
    sendVideoQuality();
    send(FormatBoolDataUpdate("enableAmbientSounds", g.AmbientSound));
    return true;
}

}  // namespace mv2::mainapp
