/*
 * Takes the XML messages of the menus and turns them into changes to the engine's records, calls
 * on the online part and events for the shell. A message runs at once unless a UI event is queued;
 * then it waits in pending_ and runs later, in order of arrival. run parses a message and gives
 * its data updates to updates_ and its requests to request, which picks a handler by id and tells
 * whether the rest of the message may run. Handlers that quit or start a ride save the settings
 * first and then queue an event, which holds back the messages that follow.
 */
#include "mainapp/src/settings/request_dispatcher.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_online.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/settings_updates.h"
#include "mainapp/src/settings/update_params.h"
#include "mainapp/src/settings/video_modes.h"

#include <tinyxml2.h>

namespace mv2::mainapp {

namespace {

using tinyxml2::XMLElement;

// Enter pressed in the menus: key down, then its character.
constexpr unsigned kKeyDown = 0x100;
constexpr unsigned kCharacter = 0x102;
constexpr unsigned long kEnterKey = 13;
constexpr long kEnterKeyData = 0x1C0001;

constexpr const char* kProductSite = "http://www.trelvan.com";
constexpr const char* kReaderSite = "http://get.adobe.com/reader/";
constexpr const char* kHelpDocument = ".\\Users Guide\\MV 2KT for Rowing.pdf";

// Counts direct child elements; text, comments and nested elements are left out.
int paramCount(const XMLElement& element) {
    int count = 0;
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) ++count;
    return count;
}

}  // namespace

bool RequestDispatcher::eventQueued() { return context_.shell.QueuedUIEvent() != kNoEvent; }

// Runs waiting messages first, so a new one cannot overtake them. True means the message was run
// now, even if it did not parse; false means it was put in the queue, or dropped because the queue
// already held kMaxPendingMessages.
bool RequestDispatcher::DispatchFlashMessage(const std::string& message) {
    DispatchPendingMessages();
    if (eventQueued() || !pending_.empty()) {
        if (pending_.size() < kMaxPendingMessages) pending_.push_back(message);
        return false;
    }
    run(message);
    return true;
}

void RequestDispatcher::DispatchPendingMessages() {
    // The event is tested again before each message, because the one just run may have queued one,
    // as quit does. The rest then stay in the queue.
    while (!pending_.empty() && !eventQueued()) {
        // Taken out of the queue before it runs, so a call back into the dispatcher from a handler
        // cannot find it there and run it twice.
        std::string message = std::move(pending_.front());
        pending_.pop_front();
        run(message);
    }
}

void RequestDispatcher::run(const std::string& message) {
    // The menus run on the engine's records; before they are read there is nothing to change.
    MV2Game* game = context_.engine.game();
    // The handlers below dereference these four records without testing them and rely on this
    // line. A message that arrives too early is discarded, not kept for later.
    if (!game || !game->GameData || !game->PersonalData || !game->EquipData || !game->GlobalData) return;
    tinyxml2::XMLDocument document;
    // A message that does not parse is ignored as a whole; none of its elements take effect.
    if (document.Parse(message.c_str(), message.size()) != tinyxml2::XML_SUCCESS) return;
    // A message may hold several top-level elements side by side, and they are applied in the
    // order written.
    for (const XMLElement* element = document.FirstChildElement(); element; element = element->NextSiblingElement()) {
        std::string_view kind = element->Name();
        if (kind == "dataUpdate") {
            updates_.ApplyDataUpdateFromUI(*element);
        } else if (kind == "requestAction") {
            // Leaves the loop, so data updates after such a request are skipped too.
            if (!request(*element)) break;
        }
    }
}

// The ids in the order they are tested; a request that returns false ends the message.
bool RequestDispatcher::request(const XMLElement& action) {
    const std::string id(AttributeText(action, "id"));
    // The comma form used here and below runs the handler, drops its result and returns the value
    // after the comma.
    if (id == "bootComplete") return bootComplete(), false;
    if (id == "expandInGameUI") return context_.shell.ShowInGameMenus(true), false;
    if (id == "switchToMale" || id == "switchToFemale") return context_.shell.ShowInGameMenus(false), false;
    // The call takes the opposite of the stored flag: with ListInternetServers set it is given
    // false.
    if (id == "refreshServerList") {
        if (context_.online)
            context_.online->RefreshServerList(!context_.engine.game()->GlobalData->ListInternetServers);
        return false;
    }
    // Matches the start of the id, so every id that begins this way goes to the one handler, which
    // gets the id to tell them apart.
    if (id.rfind("liveRacing", 0) == 0) return liveRacing(action, id), true;
    if (id == "serverColumnHeaderClicked") {
        int column = 0;
        if (ReadParamInt(action, "columnIndex", column) && context_.online) {
            // Sorts in the present direction and then flips it, so the next click on a header
            // sorts the other way round.
            const bool ascending = context_.online->SortAscending();
            context_.online->SortServers(column, ascending);
            context_.online->SetSortAscending(!ascending);
        }
        return true;
    }
    if (id == "selectServer") {
        int server = 0;
        if (ReadParamInt(action, "gameSpyID", server) && context_.online) context_.online->SendPlayerList(server);
        return true;
    }
    _GlobalDataStruct& g = *context_.engine.game()->GlobalData;
    if (id == "micSensitivity") {
        int value = 0;
        // The setting is stored and saved even without the online part, which is told only if it
        // is there.
        if (ReadParamInt(action, "value", value)) {
            g.GSVOIPMicThreshold = value;
            context_.engine.WriteRegistryGlobalData(true);
            // The menus count in hundredths: 50 becomes 0.5.
            if (context_.online) context_.online->SetMicSensitivity(static_cast<float>(value) * 0.01f);
        }
        return true;
    }
    if (id == "selectMicDevice") {
        int device = 0;
        if (ReadParamInt(action, "id", device)) {
            context_.engine.WriteRegistryGlobalData(true);
            if (context_.online) context_.online->SelectCaptureDevice(device);
        }
        return true;
    }
    if (id == "selectAudioPlaybackDevice") {
        int device = 0;
        if (ReadParamInt(action, "id", device) && context_.online) context_.online->SelectPlaybackDevice(device);
        return true;
    }
    if (id == "useVoiceChat") return useVoiceChat(action), true;
    if (id == "micInputLevel" || id == "playbackLevel") {
        int level = 0;
        if (ReadParamInt(action, "value", level)) {
            // Both level requests share this branch; the id picks the field to store and the call
            // that applies it.
            bool capture = id == "micInputLevel";
            (capture ? g.GSVOIPCaptureLevel : g.GSVOIPPlaybackLevel) = level;
            // The Apply calls are given no level, so the record has to be set before them.
            if (context_.online) capture ? context_.online->ApplyCaptureLevel() : context_.online->ApplyPlaybackLevel();
            context_.engine.WriteRegistryGlobalData(true);
        }
        return true;
    }
    if (id == "echoMyVoice") {
        // The parameter is read straight into the record, and the record is saved only if the read
        // succeeds.
        if (ReadParamBool(action, "value", g.GSVOIPEcho)) context_.engine.WriteRegistryGlobalData(true);
        return true;
    }
    if (id == "currentStagingPlayerIndex") return currentStagingPlayerIndex(action), true;
    if (id == "stagingInfo") return stagingInfo(action), true;
    if (id == "joinServer") return joinServer(action), true;
    if (id == "hostServer") return hostServer(action), true;
    // Unlike its neighbours, navigate decides for itself whether the message goes on.
    if (id == "navigate") return navigate(action);
    if (id == "quit") return quit(), false;
    if (id == "raceNow") return raceNow(), false;
    if (id == "stagingRaceNow") return stagingRaceNow(), false;
    if (id == "updateSoftware") return updateSoftware(), false;
    if (id == "setGraphicsAdapter") return setGraphicsAdapter(action), true;
    // With three or more parameters the request is not taken here; it falls through to
    // ApplyDataUpdateFromUI further down.
    if (id == "selectCourse" && paramCount(action) <= 2) return selectCourse(action), true;
    if (id == "changeSelectedUserProfile" || id == "addNewUserProfile") {
        std::string name;
        // The two requests differ in the parameter that holds the name and in the flag for a new
        // profile. Without that parameter nothing changes, but the message still ends.
        if (ReadParamString(action, id == "addNewUserProfile" ? "newUserProfileName" : "profileName", name))
            changeProfile(name, id == "addNewUserProfile");
        return false;
    }
    if (id == "duplicateUserProfile") return duplicateUserProfile(action), false;
    if (id == "deleteUserProfile") return deleteUserProfile(action), false;
    if (id == "refreshGameSpyProfiles") return refreshGameSpyProfiles(action), false;
    if (id == "signIn") return signIn(action), false;
    if (id == "signOut") return signOut(), true;
    if (id == "customTextureFolder") return customTextureFolder(), false;
    if (id == "doSaveLocation") return doSaveLocation(), false;
    // Requests not matched so far are offered as data updates. The three ids below are reached
    // only if this declines them.
    if (updates_.ApplyDataUpdateFromUI(action)) return true;
    if (id == "visitWebsite") return visitWebsite(), false;
    if (id == "help") return help(), false;
    if (id == "setLanguage") return setLanguage(action), false;
    // An unknown id is ignored and the message goes on.
    return true;
}

// ---- shared steps ----

void RequestDispatcher::saveAllSettings() {
    // Lives until the function returns, so it covers the whole save.
    WaitCursor wait(context_.shell);
    settings_.SaveAllSettings(true);
}

// The icon and title are the same for each message, so plain refusals also appear with the error
// icon.
void RequestDispatcher::showMessage(const std::string& text) {
    context_.shell.ShowMessageBox(text, kErrorIcon, kTitle);
}

// Gives both devices the index -1 before it ends the voice session; without the online part there
// is nothing to close.
void RequestDispatcher::closeVoiceDevices() {
    if (!context_.online) return;
    context_.online->SelectCaptureDevice(-1);
    context_.online->SelectPlaybackDevice(-1);
    context_.online->EndVoiceSession();
}

// ---- the menus and the program ----

void RequestDispatcher::bootComplete() {
    MenuShell& shell = context_.shell;
    // The shell's accessors return references, so an assignment like this one sets the shell's own
    // state.
    shell.MenuStartPending() = true;
    // In this mode Enter is injected as if a user had pressed it, key down before character.
    if (context_.engine.game()->GlobalData->PelotonMode && shell.PelotonLAN()) {
        shell.InjectKeyEvent(kKeyDown, kEnterKey, kEnterKeyData);
        shell.InjectKeyEvent(kCharacter, kEnterKey, kEnterKeyData);
        shell.AfterRidePending() = true;
    }
}

// The page is taken from the first child element alone, which must be named navID; otherwise
// nothing happens and the message goes on. Only the sign-in page ends the message.
bool RequestDispatcher::navigate(const XMLElement& action) {
    const XMLElement* first = action.FirstChildElement();
    if (!first || AttributeText(*first, "name") != "navID") return true;
    const std::string page(AttributeText(*first, "value"));
    MenuShell& shell = context_.shell;
    if (page == "trelvanSignInDialogBox") {
        shell.SendToFlash(
            "<dataUpdate id='signInErrorMessage' type='string' value=\"Login accounts are based on GameSpy IDs.\n"
            "Go to:  http://www.gamespyid.com  to get a GameSpy ID.\" />");
        return false;
    }
    // Read and cleared on each page change that gets this far, so a change of video mode affects
    // only the next page opened.
    const bool videoModeChanged = shell.VideoModeChanged();
    shell.VideoModeChanged() = false;
    if (page == "mainMenuPage") {
        // Join state 3 keeps the voice session, the server browsing and the multiplayer session
        // alive on the way to the main page; any other state ends them.
        if (shell.LiveRacingJoinState() != 3) {
            if (context_.online) {
                context_.online->EndVoiceSession();
                context_.online->StopServerBrowsing();
            }
            shell.MPEndSession();
        }
    } else if (page == "profilePage") {
        _GlobalDataStruct& g = *context_.engine.game()->GlobalData;
        // FirstRun must be tested before the next line clears it: on a first run the profile page
        // stays open even after a change of video mode.
        if (videoModeChanged && !g.FirstRun) shell.QueuedUIEvent() = kMainMenuEvent;
        g.FirstRun = false;
    }
    return true;
}

void RequestDispatcher::quit() {
    saveAllSettings();
    context_.shell.QueuedUIEvent() = kQuitEvent;
}

void RequestDispatcher::raceNow() {
    _GlobalDataStruct& g = *context_.engine.game()->GlobalData;
    // Set before the save below, so that the flags are already in the record when it is written.
    if (g.PelotonMode) {
        g.PelotonDemo = true;
        g.GSSpectator = true;
    }
    saveAllSettings();
    context_.shell.QueuedUIEvent() = kEnterRideEvent;
}

// A "no" leaves everything as it was. After a "yes" the settings are saved and the quit event
// queued before the updater starts.
void RequestDispatcher::updateSoftware() {
    MenuShell& shell = context_.shell;
    if (!shell.AskYesNo("Are you sure you want to exit Movantris 2 KT and check online for updates?", kTitle)) return;
    saveAllSettings();
    shell.QueuedUIEvent() = kQuitEvent;
    // The folder is appended without a separator, so DataPath must end in one.
    shell.StartUpdater(context_.engine.game()->GlobalData->DataPath + "MV2KTRow_EZUpdate\\");
}

// Translates the menu's mode number into an index of the engine's mode list, stores it with the
// adapter in ScreenRes, and queues the change for the shell. Both parameters are needed.
void RequestDispatcher::setGraphicsAdapter(const XMLElement& action) {
    int mode = 0, adapter = 0;
    if (!ReadParamInt(action, "videoModeIndex", mode) || !ReadParamInt(action, "graphicsAdapterIndex", adapter)) return;
    // Told of the request even when it matches the present mode and the method returns just below.
    context_.shell.RequestVideoMode(adapter, mode);
    VideoModeList* modes = context_.videoModes;
    if (!modes || (adapter == modes->currentSubSystem() && mode == modes->currentVideoMode())) return;
    // Must precede the search, which has to count the modes of the new adapter.
    modes->setSubSystem(adapter);
    // The menus count the windowed entry, then the true-colour modes from 1.
    int index = 0;
    // Mode 0 is the windowed entry and keeps index 0. Otherwise 32-bit modes are counted: for mode
    // 2, with a 16-bit mode at 1 and 32-bit ones at 2 and 3, position reaches 2 at index 3.
    if (mode >= 1) {
        int position = 0;
        for (index = 1; index < modes->numVideoModes(); ++index) {
            std::optional<MenuVideoMode> info = modes->videoModeInfo(index);
            if (info && info->depth == 32 && ++position == mode) break;
        }
    }
    // Adapter and mode share one number: adapter 1 with index 3 is stored as 103. The two parts
    // stay distinct only while the index is below 100.
    context_.gameRecord()->ScreenRes = adapter * 100 + index;
    settings_.SaveAllSettings(true);
    context_.shell.QueuedUIEvent() = kChangeVideoModeEvent;
}

// Without a course index the selection stays as it is, but both lists are sent all the same.
void RequestDispatcher::selectCourse(const XMLElement& action) {
    int course = 0;
    if (ReadParamInt(action, "courseIndex", course)) {
        context_.gameRecord()->RegistryCourseID = course;
        context_.gameRecord()->CourseID = course;
    }
    lists_.SendRiderOptionLists();
    lists_.SendPerformanceLists();
}

// Offers a start folder that suits the selected course's character, then stores the choice in the
// course's copy and shows it in the menus. Without a copy the label changes but nothing is stored.
void RequestDispatcher::customTextureFolder() {
    MV2Game& game = *context_.engine.game();
    _CourseDataStruct description;
    context_.engine.ReadCourseDescription(&description, context_.buildSport, context_.selectedCourse());
    const int style = description.CharStyle;
    // The hundreds of the style pick the folder: 105 gives Run, 230 gives Row, 300 and up the
    // common one. Below 100, style 1 gives RoadBike and the rest MTB.
    const char* folder = style / 100 == 1   ? "Characters\\Run\\CustomTextures"
                         : style / 100 == 2 ? "Characters\\Row\\CustomTextures"
                         : style / 100 >= 3 ? "Characters\\CustomTextures"
                         : style == 1       ? "Characters\\RoadBike\\CustomTextures"
                                            : "Characters\\MTB\\CustomTextures";
    FrontEndCourse* copy = context_.selectedCopy();
    std::string start = game.GlobalData->DataPath + folder;
    // A folder chosen earlier takes precedence over the default for the style.
    if (copy && !copy->characters[0].TextureDir.empty()) start = copy->characters[0].TextureDir;
    std::string chosen;
    // Any result but 1 clears the stored folder, so leaving the dialog without a choice also
    // removes an earlier one.
    if (context_.shell.DoFolderDialog("Choose a Custom Texture folder", start, chosen) == 1) {
        context_.shell.SendToFlash(FormatStringDataUpdate("customTextureFolderLabel", chosen));
        if (copy) copy->characters[0].TextureDir = chosen;
    } else {
        context_.shell.SendToFlash(FormatStringDataUpdate("customTextureFolderLabel", "* none *"));
        if (copy) copy->characters[0].TextureDir.clear();
    }
    // Pairs with ReadCourseDescription above; a return added in between would have to free the
    // description too.
    context_.engine.FreeCourseDescription(&description);
}

void RequestDispatcher::doSaveLocation() {
    MV2Game& game = *context_.engine.game();
    // A reference into the record, so the assignments below change the setting itself.
    std::string& folder = game.PersonalData->SaveFolder;
    const std::string defaultFolder = game.GlobalData->DataPath + "RAW Files";
    if (context_.shell.AskYesNo("Do you want to select the default location for RAW Files?", kTitle)) {
        folder = defaultFolder;
    } else {
        std::string chosen;
        // Leaving the dialog without a choice keeps the present folder, and only an empty one
        // falls back to the default.
        if (context_.shell.DoFolderDialog("Choose a RAW Files folder", "", chosen) == 1)
            folder = chosen;
        else if (folder.empty())
            folder = defaultFolder;
    }
    context_.shell.SendToFlash(FormatStringDataUpdate("savingLocation", folder));
}

void RequestDispatcher::visitWebsite() {
    MenuShell& shell = context_.shell;
    if (!shell.AskYesNo("Are you sure you want to exit Movantris 2 KT and go to the product website?", kTitle)) return;
    saveAllSettings();
    shell.QueuedUIEvent() = kQuitEvent;
    shell.OpenWithDesktop(kProductSite);
}

// Asks a different question in full screen, where opening the document also means leaving the
// program; in a window the program keeps running.
void RequestDispatcher::help() {
    MenuShell& shell = context_.shell;
    // Mode 0 is the windowed one. Without a mode list the program is treated as windowed.
    const bool fullScreen = context_.videoModes && context_.videoModes->currentVideoMode() != 0;
    std::string question =
        std::string(
            "The help document is an Adobe PDF document, which requires Adobe Reader to be installed. "
            "Movantris 2 KT did not install Acrobat Reader during setup, but you can download it for free at ") +
        kReaderSite + ".\n\n" +
        (fullScreen ? "Are you sure you want to exit Movantris 2 KT and open online help?"
                    : "Are you sure you want to open online help?");
    if (!shell.AskYesNo(question, kTitle)) return;
    if (fullScreen) {
        // Saved before the quit event is queued, as in quit; the document is opened in both cases.
        saveAllSettings();
        shell.QueuedUIEvent() = kQuitEvent;
    }
    shell.OpenWithDesktop(kHelpDocument);
}

void RequestDispatcher::setLanguage(const XMLElement& action) {
    // Read straight into the global record; nothing is saved or sent to the menus here.
    ReadParamString(action, "languageID", context_.engine.game()->GlobalData->Language);
}

}  // namespace mv2::mainapp
