/*
 * Moves settings between the registry, the engine's records and the menus' per-course copies, and
 * pushes the first full set of values to the menus. ApplyCourseRecords fills the copies; edits
 * then gather there until ApplyPendingCourseSettings lays the selected copy over the engine's
 * course record. SaveAllSettings repeats that step for each course, because the registry writers
 * work from the engine's single current record. The game record's course index and selection are
 * therefore changed during the work and must be put back at the end. Joining a server saves first
 * and then starts the session as a client.
 */
#include "mainapp/src/settings/settings_push.h"

#include "engine/core/mv2_game.h"
#include "engine/core/working_folder.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_online.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/settings_lists.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace mv2::mainapp {

namespace {

constexpr size_t kJoinAddressLimit = 31;

// The course values the menus edit, moved from their copy into the engine's record.
void copyEditedValues(const _CourseDataStruct& from, _CourseDataStruct& to) {
    // Fields not named here keep what the engine's record already holds, such as the values
    // ReadCourseDescription has just read. A new course setting that the menus can edit must be
    // added to this list, or its edit never reaches the record that is written to the registry.
    to.Laps = from.Laps;
    to.WarmupLaps = from.WarmupLaps;
    to.Reps = from.Reps;
    to.UseIntConstantGrade = from.UseIntConstantGrade;
    to.IntConstantGrade = from.IntConstantGrade;
    to.RaceTime = from.RaceTime;
    to.WarmupTime = from.WarmupTime;
    to.FStartAt = from.FStartAt;
    to.FRaceDist = from.FRaceDist;
    to.Drafting = from.Drafting;
    to.LiveDraftingOnly = from.LiveDraftingOnly;
    to.Handlebars = from.Handlebars;
    to.POV = from.POV;
    to.StoredPOV = from.StoredPOV;
    to.Motocam = from.Motocam;
    to.DustTrails = from.DustTrails;
    to.AltPathIndex = from.AltPathIndex;
    to.BackClipPercent = from.BackClipPercent;
    to.FiftyPercentTrees = from.FiftyPercentTrees;
    to.NoLightmaps = from.NoLightmaps;
    to.NoTreeShadows = from.NoTreeShadows;
    to.NoGrass = from.NoGrass;
    to.ShaderShadows = from.ShaderShadows;  // the detail flag stored beside NoGrass
    to.VehicleDensity = from.VehicleDensity;
    to.CrashCars = from.CrashCars;
    to.ReverseDirection = from.ReverseDirection;
    to.TurnAround = from.TurnAround;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// One list of fixed choices: elements `tag` with an id and the label attribute.
std::string choiceList(const char* id, const char* tag, const char* labelAttribute, const Entries& entries) {
    DataUpdateWriter writer;
    writer.Begin(false);
    writer.BeginArray(id);
    for (const auto& [entry, label] : entries) writer.AddItem({tag, labelAttribute}, {entry, label}, false, "id");
    writer.EndArray();
    return writer.text();
}

// The default is reported as a position in the list, not as a device id. It stays 0 for an empty
// list or when no device is marked, and the last one wins if several are.
Entries deviceEntries(const std::vector<VoiceDeviceEntry>& devices, int* defaultPosition) {
    Entries entries;
    *defaultPosition = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        entries.emplace_back(std::to_string(devices[i].id), devices[i].name);
        if (devices[i].isDefault) *defaultPosition = static_cast<int>(i);
    }
    return entries;
}

// "none" takes position 0, so position n is button n. The menus send back the position, and it is
// stored as the button number, with 0 meaning no button.
Entries gearButtons() {
    Entries buttons{{"b0", "none"}};
    for (int n = 1; n <= 12; ++n) buttons.emplace_back("b" + std::to_string(n), "Button " + std::to_string(n));
    return buttons;
}

}  // namespace

void MenuSettings::SendAllSettings(int mode) {
    MenuShell& shell = context_.shell;
    // Leaving here, or at the record test below, does not mark the menus ready, so a later call
    // can still do the whole push.
    if (mode != 0 || !shell.MainControlExists() || shell.MenusReady()) return;
    MV2Game* game = context_.engine.game();
    if (!game || !game->GlobalData) return;
    const _GlobalDataStruct& g = *game->GlobalData;
    MenuOnline* online = context_.online;
    WaitCursor wait(shell);
    auto send = [&](const std::string& message) { shell.SendToFlash(message); };

    send(FormatStringDataUpdate("emailAddress", g.OnlineEmailAddress));
    // An empty password is sent as empty, so the mark appears only where one is stored.
    send(FormatStringDataUpdate("password", g.GSPlayerPassword.empty() ? "" : kStoredPasswordMark));
    if (online) online->RefreshProfiles(g.OnlineEmailAddress);
    send(FormatBoolDataUpdate("liveRacingIsInternet", g.ListInternetServers));
    int micDefault = 0, playbackDefault = 0;
    Entries mics, speakers;
    // Without an online session both device lists are still sent, empty, with position 0 as the
    // current device.
    if (online) {
        online->EnumerateCaptureDevices();
        online->EnumeratePlaybackDevices();
        mics = deviceEntries(online->CaptureDevices(), &micDefault);
        speakers = deviceEntries(online->PlaybackDevices(), &playbackDefault);
    }
    send(choiceList("micDevices", "device", "name", mics));
    send(choiceList("audioPlaybackDevices", "device", "name", speakers));
    send(FormatIntDataUpdate("currentMicDeviceIndex", micDefault));
    send(FormatIntDataUpdate("currentAudioPlaybackDeviceIndex", playbackDefault));

    send(FormatIntDataUpdate("micSensitivity", g.GSVOIPMicThreshold));
    send(FormatBoolDataUpdate("useVoiceChat", g.GSVoice != 0));
    send(FormatBoolDataUpdate("spectatorHost", g.GSSpectator));
    send(FormatBoolDataUpdate("hostUseStaticCams", g.UseStaticCameras));
    send(FormatBoolDataUpdate("liveRacingIsInternet", g.ListInternetServers));
    send(FormatStringDataUpdate("language", g.Language));

    // These two editions differ here only in the picture for the third-person view; the ids stay
    // the same.
    const bool kayak = g.OEM == 1 || g.OEM == 2;
    send(choiceList("pointOfViewImages", "image", "imageUrl",
                    {{"firstPerson", "images/FirstPerson.png"},
                     {"firstPersonPlusHandlebars", "images/PlusHandlebars.png"},
                     {"thirdPerson", kayak ? "images/ThirdPersonKayak.png" : "images/ThirdPerson.png"}}));
    // The menus answer with a position in this list, which SampleRateSeconds turns into seconds.
    // Position 4, "1 minute", must stay the 60 of its table.
    send(choiceList("sampleRateList", "sampleRate", "label",
                    {{"1sec", "1 second"},
                     {"5sec", "5 seconds"},
                     {"15sec", "15 seconds"},
                     {"30sec", "30 seconds"},
                     {"1min", "1 minute"},
                     {"3min", "3 minutes"},
                     {"5min", "5 minutes"}}));
    send(choiceList("saveMethodList", "saveMethod", "statusLabel",
                    {{"ask", "Ask whether to save"}, {"auto", "Automatically save"}, {"never", "Never save"}}));
    Entries riders{{"ridersAll", "All"}};
    for (int n = 1; n <= 8; ++n) riders.emplace_back("riders" + std::to_string(n), std::to_string(n));
    send(choiceList("leaderBoardRiderCountList", "leaderBoardRideCount", "label", riders));
    send(choiceList("crashActionList", "device", "label", {{"crash", "Crash"}, {"deflect", "Deflect"}}));
    send(choiceList("externalSteeringDeviceList", "device", "label",
                    {{"none", "None"}, {"gameController", "Game Controller"}, {"tacxIMagic", "Tacx i-Magic"}}));
    send(choiceList("externalHRDeviceList", "device", "label",
                    {{"none", "None"}, {"suunto", "Suunto or FirstBeat USB"}}));
    send(choiceList("upGearButtonList", "button", "label", gearButtons()));
    send(choiceList("downGearButtonList", "button", "label", gearButtons()));
    // The positions 0 to 4 are the quality numbers setVideoQuality receives, from best to worst,
    // so reordering these entries would change what each choice switches off.
    send(choiceList("videoQualityList", "videoQuality", "label",
                    {{"highestQuality", "Highest"},
                     {"hiQuality", "High"},
                     {"medQuality", "Medium"},
                     {"lowQuality", "Low"},
                     {"lowestQuality", "Lowest"}}));

    lists_.SendCourseList();
    lists_.SendProfileLists();
    lists_.SendRiderOptionLists();
    lists_.SendControlOptionLists();
    lists_.SendDisplayOptionLists();
    lists_.SendEquipmentLists();

    if (online && online->IsSignedIn()) {
        online->SignOut();
        online->SignIn(g.GSPlayerName, g.GSPlayerPassword);
    }
    // This comes last, after every value and list has gone out, since it is also what makes a
    // repeated call return at the top.
    shell.SetMenusReady();
}

bool MenuSettings::JoinSelectedServer() {
    std::string address = context_.online ? context_.online->ConnectAddress() : std::string();
    // With no address yet, nothing is saved and the join target stays as it was.
    if (address.empty()) return false;
    ParseHostAndPort(address);
    {
        // The inner block ends the wait cursor's lifetime before the session starts. The
        // please-wait window is hidden by the save itself.
        WaitCursor wait(context_.shell);
        SaveAllSettings(true);
    }
    bool joined = context_.shell.MPStartHost(false, true, joinHost_.c_str(), joinPort_, context_.buildSport);
    // The join state changes only when the session has started; a failed start leaves it alone.
    if (joined) context_.shell.LiveRacingJoinState() = 1;
    return joined;
}

bool MenuSettings::ApplyCourseRecords() {
    MV2Game* game = context_.engine.game();
    _GameStruct* record = context_.gameRecord();
    if (!game || !record) return false;
    int courses = context_.courseCount();
    for (int i = 0; i < courses; ++i) {
        // ReadRegistryCharacterData is given no course, so the sport and course index are set in
        // the game record before each pair of reads.
        record->Sport = context_.buildSport;
        record->CourseID = i;
        FrontEndCourse& copy = context_.tables[i];
        context_.engine.ReadRegistryCourseData(&copy.course);
        context_.engine.ReadRegistryCharacterData();
        // The engine has one block of rider records, which the next course's read fills again, so
        // it is copied out within the same pass.
        if (game->CharacterData) copy.characters = *game->CharacterData;
    }
    record->CourseID = -1;
    record->Sport = -1;
    // After the loop the engine's block holds the last course's riders, so the selected course's
    // are put back. If no course is selected, the block is left alone.
    if (const FrontEndCourse* selected = context_.selectedCopy()) {
        if (!game->CharacterData) game->CharacterData = std::make_unique<CharacterBlock>();
        *game->CharacterData = selected->characters;
    }
    return true;
}

bool MenuSettings::ApplyPendingCourseSettings() {
    MV2Game* game = context_.engine.game();
    if (!game || !game->CourseData) return false;
    FrontEndCourse* copy = context_.selectedCopy();
    if (!copy) return false;
    copyEditedValues(copy->course, *game->CourseData);
    // setGenderOption stores the gender in the personal record only. This step carries it into
    // character 0, the rider, in the copy, and the assignment below takes it on to the engine.
    if (game->PersonalData) copy->characters[0].Gender = game->PersonalData->Gender;
    if (!game->CharacterData) game->CharacterData = std::make_unique<CharacterBlock>();
    *game->CharacterData = copy->characters;
    return true;
}

bool MenuSettings::applyCourse(int courseIndex) {
    MV2Game* game = context_.engine.game();
    _GameStruct* record = context_.gameRecord();
    // The selection moves to this course so that ApplyPendingCourseSettings picks up its copy. The
    // caller has to restore the selection and free the description that is read here.
    record->CourseID = courseIndex;
    record->RegistryCourseID = courseIndex;
    context_.engine.ReadCourseDescription(game->CourseData.get(), context_.buildSport, courseIndex);
    return ApplyPendingCourseSettings();
}

bool MenuSettings::SaveAllSettings(bool hide) {
    MV2Game* game = context_.engine.game();
    _GameStruct* record = context_.gameRecord();
    if (!game || !record) return false;
    MenuEngine& engine = context_.engine;
    context_.shell.ShowPleaseWait();
    // Cleared before the global record is written, so the stored record has it off.
    if (game->GlobalData) game->GlobalData->GSGameSpyLaunched = false;

    // Remembered now, because each applyCourse call below changes the selection.
    const int selected = context_.selectedCourse();
    record->Sport = context_.buildSport;
    record->CourseID = selected;
    // The registry is read before applyCourse, so the menus' edits are laid over what was read.
    // The other way round, stored values would replace the new rider records before they were
    // written.
    engine.ReadRegistryCourseData(nullptr);
    engine.ReadRegistryCharacterData();
    applyCourse(selected);
    engine.WriteRegistryGlobalData(true);
    engine.WriteRegistryPersonalData(true);
    engine.WriteRegistryGameData(true);
    engine.WriteRegistryEquipmentData(true);
    engine.FreeCourseDescription(game->CourseData.get());

    int courses = context_.courseCount();
    // Each pass loads one course with its edits, writes it and frees its description before the
    // next is read. The selected course is written here too, with the others.
    for (int i = 0; i < courses; ++i) {
        applyCourse(i);
        engine.WriteRegistryCourseData(true);
        engine.FreeCourseDescription(game->CourseData.get());
    }
    record->CourseID = -1;
    record->Sport = -1;
    // Every course passed through the selection to be written; the rider's choice
    // is the one the menus go on showing, and the one a ride or a race starts on.
    record->RegistryCourseID = selected;
    // The loop leaves the last course's riders in the engine. The copy is looked up only now,
    // after the selection has been restored, so it is the rider's own course.
    if (game->CharacterData) {
        if (const FrontEndCourse* copy = context_.selectedCopy()) *game->CharacterData = copy->characters;
    }
    // With hide false the window stays up, for a caller that has more work to do.
    if (hide) context_.shell.HidePleaseWait();
    return true;
}

void MenuSettings::ParseHostAndPort(const std::string& text) {
    // The cut comes before the search for the colon, so a colon after the 31st character is not
    // seen and the text counts as a host alone.
    std::string address = text.substr(0, std::min(text.size(), kJoinAddressLimit));
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        joinHost_ = address;
        return;
    }
    // The last colon divides the text: "host:2500" gives the host "host" and port 2500, while
    // "host:" gives port 0, since atoi reads no digits.
    joinHost_ = address.substr(0, colon);
    joinPort_ = std::atoi(address.c_str() + colon + 1);
}

bool MenuSettings::CourseWorldFileExists(const _CourseDataStruct& description) {
    std::string path = description.BSP;
    // A shorter path has no extension to replace, and size() - 3 would wrap around.
    if (path.size() < 3) return false;
    std::replace(path.begin(), path.end(), '/', '\\');
    // "Courses/Hill/hill.bsp" is looked up as "Courses\Hill\hill.rwl". The last three characters
    // are replaced whatever they are, so the extension must be three long.
    path.replace(path.size() - 3, 3, "rwl");
    std::ifstream file(core::workingFile(path.c_str()));
    return file.is_open();
}

}  // namespace mv2::mainapp
