/*
 * Lets a host program drive the single engine application object: start and end a ride or the
 * menus, run the loop, query video modes, sound devices and folders, and show dialogs. The
 * functions keep no state of their own but meet in the shared start state, where uiMode tells the
 * menus from a ride and uiVideoMode carries a mode chosen in one call to a later UI start. A mode
 * code is the mode's index, plus 100 on adapter 1. The indices come from the rendering device, so
 * the adapters have to be enumerated before a choice by size can find a real mode.
 */
#include "engine/core/app/MV2_Engine.h"

#include "Ergolink/Ergolink.h"
#include "engine/core/app/engine_app.h"
#include "engine/core/data_folder.h"
#include "engine/core/debug_log.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/engine_dialogs.h"
#include "engine/core/mv2_game.h"
#include "engine/core/registry_state.h"
#include "engine/core/sound_slots.h"
#include "engine/mp/ansi_to_wide.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/render_engine.h"
#include "platform/window/window_api.h"

#include <cerrno>
#include <cstring>
#include <string>

using mv2::core::engineStart;
using mv2::window::HWND;

namespace {

// Time given to the equipment between its stop and the closing of its library in MV2EngineEndUI.
constexpr uint32_t kEquipmentStopToShutdownMs = 500;

CMV2EngineApp& app() { return CMV2EngineApp::Instance(); }

// The registry state holds 0 for a sport of -1; the callers still hand the unchanged -1 to Start.
int storedSport(int sport) { return sport == -1 ? 0 : sport; }

// Copies a text into a host's buffer of `size` bytes; false, leaving it as it was,
// when the buffer is missing or the text does not fit with its terminator.
bool copyOut(const std::string& text, char* out, int size) {
    // The size is tested for being positive before the cast, because a negative one would turn
    // into a huge unsigned number and pass. With room for 4 bytes "abc" fits (3 + 1), while "abcd"
    // is refused rather than cut.
    if (!out || size <= 0 || text.size() + 1 > static_cast<std::size_t>(size)) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// The video-mode codes of one size on adapters 0 and 1, as the device listed them.
enum class ModeSize { k800x600, k1680x1050 };
// The adapter indexes the device's arrays directly, so it must be 0 or 1. Without a device the
// answer is 0, the same as for the first mode in the list.
int modeIndexOf(ModeSize size, int adapter) {
    const EngineImplementation* device = EngineImplementation::GetInstance();
    if (!device) return 0;
    return size == ModeSize::k800x600 ? device->mode800x600Index[adapter] : device->mode1680x1050Index[adapter];
}

// Adapter choice 1 or 0 picks that adapter's mode of the size; another keeps the
// chosen code, and a code of 0 becomes adapter 0's mode of the size.
void chooseUIVideoMode(int adapterChoice, ModeSize size) {
    // A reference into the shared start state, so the choice outlives this call. With index 7 for
    // the size on adapter 1, choice 1 gives 107; a later call with choice -1 leaves 107 alone, but
    // would replace a code of 0.
    int& mode = engineStart().uiVideoMode;
    if (adapterChoice == 1)
        mode = 100 + modeIndexOf(size, 1);
    else if (adapterChoice == 0 || mode == 0)
        mode = modeIndexOf(size, 0);
}

// Shared end of the three UI starts, which set uiVideoMode beforehand. The course argument is -1,
// for no course. When Start gives 0 the application is torn down again, and the host gets whatever
// render window the start state then holds.
HWND startUI(HWND host, HWND companion, int sport) {
    mv2::core::registryState().registrySport = storedSport(sport);
    engineStart().uiMode = true;
    if (app().Start(host, companion, false, sport, -1) == 0) app().Teardown();
    return engineStart().renderWindow;
}

// Makes the engine object when there is none; the device, when it exists already,
// then renders into `window`.
MV2Game* engineFor(HWND window) {
    // An engine that exists already is returned untouched: `window` counts only for a newly made
    // one.
    if (MV2Game* existing = MV2Game::GetInstance()) return existing;
    MV2Game* created = MV2Game::Instance();
    if (created) created->SetMVSessionWindowHandle(window);
    return created;
}

// Asks GetInstance, not Instance, so that ending never makes an engine just to delete it. The
// shutdown has to come before the delete, as it still works on the object.
void endEngineObject() {
    if (MV2Game* engine = MV2Game::GetInstance()) {
        engine->Shutdown(false);
        delete engine;
    }
}

// Encodes up to the terminator; a null text gives an empty string. The lead byte tells the length
// of the sequence and each following byte carries six bits: 0xE9 becomes C3 A9, and 0x20AC becomes
// E2 82 AC. Values from 0x110000 up are beyond Unicode and are dropped.
std::string utf8FromWide(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        const auto c = static_cast<uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

// ---- start, loop and end ---------------------------------------------------

int MV2EngineStart(HWND host, HWND companion, const char* modeName, int sport) {
    // Set before Start, which is not given the mode name: it can reach the start only through the
    // registry state. A null name is stored as an empty one.
    mv2::core::registryState().registrySport = storedSport(sport);
    mv2::core::registryState().modeName = modeName ? modeName : "";
    engineStart().uiMode = false;
    // The outcome of the start is not passed on; the host gets 0 either way.
    app().Start(host, companion, false, sport, 0);
    return 0;
}

// Differs from MV2EngineStartUIKardosa only in the size whose mode is looked up, 800x600 here and
// 1680x1050 there.
HWND MV2EngineStartUI(HWND host, HWND companion, int adapterChoice, int sport) {
    chooseUIVideoMode(adapterChoice, ModeSize::k800x600);
    return startUI(host, companion, sport);
}

HWND MV2EngineStartUIKardosa(HWND host, HWND companion, int adapterChoice, int sport) {
    chooseUIVideoMode(adapterChoice, ModeSize::k1680x1050);
    return startUI(host, companion, sport);
}

HWND MV2KT_EngineStartUI(HWND host, HWND companion, int adapter, int modeIndex, int sport) {
    // Here the host names the mode itself: index 3 on adapter 1 gives 103, on adapter 0 plain 3.
    // Another adapter number keeps the code chosen earlier.
    if (adapter == 1) engineStart().uiVideoMode = 100 + modeIndex;
    if (adapter == 0) engineStart().uiVideoMode = modeIndex;
    return startUI(host, companion, sport);
}

int MV2EngineGenPlatformSpecificCourseFiles(int sport, int courseIndex, HWND window, int optimizeMode) {
    engineStart().uiMode = false;
    MV2Game* engine = engineFor(window);
    if (!engine) return 0;
    // The stored record is read first so that writing it back changes just the two settings below
    // and keeps the others.
    engine->ReadRegistryGlobalData(-1);
    engine->GlobalData->InstanceAtomics = optimizeMode != 0;
    engine->GlobalData->SettingsOnly = true;
    // Start takes neither setting as an argument, so they are stored before this engine is shut
    // down and the preview begins.
    engine->WriteRegistryGlobalData(false);
    engine->Shutdown(false);
    // A ride start of a preview returns 0 once the course has loaded; the loading
    // wrote the course's optimized files.
    app().Start(window, nullptr, true, sport, courseIndex);
    // Needed because the preview leaves the application started on the host's window once the
    // course has loaded.
    app().Teardown();
    return 0;
}

bool MV2EngineDoGameLoop() { return app().DoGameLoop(); }

// Without deleteEngine just the application is torn down, and the engine object and the equipment
// stay for another start. With it the order matters: the engine goes first, then the equipment is
// stopped, given 500 ms, and its library closed.
int MV2EngineEndUI(bool deleteEngine) {
    engineStart().uiMode = true;
    app().Teardown();
    if (deleteEngine) {
        if (MV2Game* engine = MV2Game::GetInstance()) {
            // The frame timer is released while the engine object is still whole, ahead of its
            // destructor.
            engine->FrameTimer.reset();
            delete engine;
        }
        MovantrisComStop();
        mv2::core::engineClock().sleepMs(kEquipmentStopToShutdownMs);
        ShutdownErgolink();
    }
    return 0;
}

void MV2EnginePrepForUIToggle() { app().PrepForUIToggle(); }

int MV2EngineToggleUIMode(HWND host, HWND companion, int courseArgument) {
    return app().ToggleUIMode(host, companion, courseArgument);
}

void MV2EngineProcessUIMsgs() { app().PumpMessages(); }

// False in the menus and without a render window object, so a host may ask at any moment.
bool MV2EngineRideMayEnd() {
    const CMovantrisForm* form = app().form.get();
    return form && !engineStart().uiMode && form->RideMayEnd();
}

void MV2EngineHandleResize() {
    CMovantrisForm* form = app().form.get();
    const _GameStruct* game = MV2Game::GetGameData();
    const EngineImplementation* device = EngineImplementation::GetInstance();
    // Redraws for the menus alone, and only once the device has a camera. A ScreenRes that is a
    // multiple of 100 is left out as well: 0 and 100 return here, 103 goes on to draw.
    if (!engineStart().uiMode || !form || !game || !device || !device->camera || game->ScreenRes % 100 == 0) return;
    // A frame is finished only if it was begun; when PrepRender refuses, nothing is drawn.
    if (form->PrepRender()) form->FinalizeRender(0, nullptr);
}

int MV2KT_InitializeForDirector(int readMode) { return app().InitializeForDirector(readMode); }

// ---- video, sound and folders ----------------------------------------------

int MV2EngineGetNumVidAdapters(HWND window) {
    MV2Game* engine = engineFor(window);
    if (!engine) return 0;
    const std::string title = window ? mv2::window::getWindowText(window) : std::string();
    WriteDebugLog(title.c_str(), nullptr, 0, false, 0, true);
    WriteDebugLog("", nullptr, 0, false, 0, true);
    // Has to succeed before the lines below, which read the device's adapter list and mode
    // indices. On failure the host gets 0 and uiVideoMode keeps its value.
    if (!engine->EnumDisplayAdaptersAndResolutions(false, true)) return 0;
    const int adapters = static_cast<int>(MV2Game::GetEI()->usableAdapters.size());
    // Prefers the second adapter when there is one: with two adapters and index 4 for 800x600 on
    // adapter 1, the code becomes 104.
    engineStart().uiVideoMode =
        adapters > 1 ? 100 + modeIndexOf(ModeSize::k800x600, 1) : modeIndexOf(ModeSize::k800x600, 0);
    return adapters;
}

// Tells the host how many entries MV2EngineGetVidList may fill for the same adapter. No engine, no
// device, a negative adapter or a missing list all count as 0.
int MV2EngineGetNumResolutions(int adapter) {
    const EngineImplementation* device = EngineImplementation::GetInstance();
    if (!MV2Game::GetInstance() || !device || adapter < 0) return 0;
    const std::vector<std::string>* modes = device->GetVideoResolutions(adapter);
    return modes ? static_cast<int>(modes->size()) : 0;
}

// The host provides an array with one buffer of kMV2ModeTextSize bytes per mode; the second
// argument is ignored. The result counts the leading entries that were filled.
int MV2EngineGetVidList(int adapter, int, char** list, bool shutDown) {
    MV2Game* engine = MV2Game::GetInstance();
    const EngineImplementation* device = EngineImplementation::GetInstance();
    if (!engine) return 0;
    int copied = 0;
    if (const std::vector<std::string>* modes =
            list && device && adapter >= 0 ? device->GetVideoResolutions(adapter) : nullptr) {
        for (const std::string& mode : *modes) {
            // Stops at the first null buffer or text too long, so the filled entries have no gap
            // and the count describes them fully.
            if (!copyOut(mode, list[copied], kMV2ModeTextSize)) break;
            ++copied;
        }
    }
    // Shuts the engine down but keeps the object, unlike the two size queries below, which delete
    // it too.
    if (shutDown) engine->Shutdown(false);
    return copied;
}

int MV2EngineGet800x600Res(int adapterChoice, bool shutDown) {
    // The choice comes before the engine is ended because it reads the device. Its result lives in
    // the start state, so it can still be returned after the engine object is gone.
    chooseUIVideoMode(adapterChoice, ModeSize::k800x600);
    if (shutDown) endEngineObject();
    return engineStart().uiVideoMode;
}

int MV2EngineGet1680x1050Res(int adapterChoice, bool shutDown) {
    chooseUIVideoMode(adapterChoice, ModeSize::k1680x1050);
    if (shutDown) endEngineObject();
    return engineStart().uiVideoMode;
}

int MV2EngineGetNumSoundDevices() { return SoundEnumerateDevices(); }

int MV2EngineGetSoundDevices(char** list) {
    // Refreshes the list that SoundDevices() hands out just below.
    SoundEnumerateDevices();
    int copied = 0;
    for (const SoundDeviceEntry& device : SoundDevices()) {
        if (!list || copied >= kMV2MostSoundDevices ||
            !copyOut(device.description, list[copied], kMV2SoundDeviceTextSize))
            break;
        ++copied;
    }
    return copied;
}

int MV2EngineGetDataFolder(char* buffer, int sport) {
    const std::string folder = mv2::core::MakeDataFolder(sport);
    // Success is 0, so a failure that left errno at 0 is reported as EACCES and cannot be mistaken
    // for it. A path too long for the host's buffer gives ERANGE.
    if (folder.empty()) return errno != 0 ? errno : EACCES;
    return copyOut(folder, buffer, kMV2PathBufferSize) ? 0 : ERANGE;
}

int MV2EngineGetCourseDataFolder(char* buffer, int sport, int courseIndex) {
    // Rejected before MakeCourseFolder runs, so bad numbers create no folder.
    if (sport < 0 || sport > 2 || courseIndex < 0) return EINVAL;
    const std::optional<std::string> folder = mv2::core::MakeCourseFolder(sport, courseIndex);
    if (!folder) return errno != 0 ? errno : EACCES;
    return copyOut(*folder, buffer, kMV2PathBufferSize) ? 0 : ERANGE;
}

int MV2GetCourseLoadingPercentage() { return 0; }

// ---- dialogs and conversions -----------------------------------------------

int MV2EngineDoFileOpenDialog(const char* title, const char* initialFolder, const char* filter, uint32_t extraFlags,
                              char* out) {
    auto& s = engineStart();
    CMV2FileDialog dialog(title ? title : "", initialFolder ? initialFolder : "", filter ? filter : "", extraFlags);
    // Beside a companion window the device lets the dialog have the screen, and
    // takes it back with the render window afterwards.
    mv2::world::RenderEngine* renderer = s.companionWindow ? mv2::world::RenderEngine::current() : nullptr;
    // The focus is given back right after the dialog closes, ahead of the returns below, so a
    // cancelled dialog restores the screen too.
    if (renderer) renderer->setFocus(false);
    const int result = dialog.DoModal(s.renderWindow);
    if (renderer) renderer->setFocus(true);
    if (s.companionWindow && s.renderWindow) mv2::window::setActiveWindow(s.renderWindow);
    // Anything but OK goes to the host as the dialog's own code. After OK it is 1 with the path
    // copied, or 0 when the path does not fit.
    if (result != mv2::window::IDOK) return result;
    return copyOut(dialog.path(), out, kMV2PathBufferSize) ? 1 : 0;
}

// Gives 1 with the folder in `out`, and 2 both for a cancelled dialog and for a path that does not
// fit. The third argument is ignored.
int MV2EngineDoFolderDialog(const char* title, const wchar_t* startFolder, int, uint32_t flags, char* out) {
    CFolderDialog dialog(engineStart().renderWindow);
    const std::optional<std::string> folder = dialog.Browse(title ? title : "", flags, utf8FromWide(startFolder));
    return folder && copyOut(*folder, out, kMV2PathBufferSize) ? 1 : 2;
}

int MV2EngineConvertMVPFiles(int sport, int courseIndex, const char* folder, HWND window) {
    // A result of 0 means the conversion gave up early and tore nothing down, so it is done here;
    // on 1 it has already done so itself.
    if (app().ConvertPerformanceFiles(window, sport, courseIndex, folder) == 0) app().Teardown();
    return 0;
}

int LaunchMV2KTServerForm() { return MV2KT_GSServerForm().DoModal(); }

// The buffer's room is the source's length and the terminator, and the code page
// turns each character into one: the conversion never writes past it.
int MV2KT_WideToAscii(const wchar_t* text, char* out) {
    if (!text || !out) return 0;
    return mv2::mp::WideToAnsi(out, text, -1);
}

int MV2KT_AsciiToWide(const char* text, wchar_t* out) {
    if (!text || !out) return 0;
    return mv2::mp::AnsiToWide(out, text, -1);
}

// Fills the first and last pointers, skipping null ones; the two in between are left untouched.
// The result is -1 in every case.
int MV2KT_EngineGetRWGlobals(void** engineInstance, void*, void*, void** device) {
    if (engineInstance) *engineInstance = mv2::world::RenderEngine::current();
    if (device) *device = EngineImplementation::GetInstance();
    return -1;
}
