/*
 * Carries out what the menus' settings code asks of the program around it, mostly by passing the
 * call on. Messages, keys and readiness go to the menu interface, dialogs and the cursor to the
 * window layer, and pending events, video mode and race session calls to the main program and its
 * engine. The program and the menu interface are held by reference and must outlive the shell.
 */
#include "mainapp/src/menu_frame/program_menu_shell.h"

#include "mainapp/src/frame/dialogs.h"
#include "mainapp/src/interface/menu_messages.h"
#include "mainapp/src/main_program.h"
#include "mainapp/src/menu_interface.h"
#include "platform/window/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "platform/window/window_system.h"

#include <cstdio>

namespace mv2::mainapp {

using namespace mv2::window;

bool ProgramMenuShell::MenusStarted() const { return menus_.IsStarted(); }

bool ProgramMenuShell::MainControlExists() const { return menus_.MainControlExists(); }
bool ProgramMenuShell::MenusReady() const { return menus_.IsReady(); }
void ProgramMenuShell::SetMenusReady() { menus_.SetReady(); }

// False means the menus have not started and the text was dropped; nothing is kept to be sent
// later.
bool ProgramMenuShell::SendToFlash(const std::string& xml) {
    if (!menus_.IsStarted()) return false;
    menus_.SendDataUpdate(xml);
    return true;
}

// Two calls with true and one with false leave the depth at 1 and the wait cursor showing; the
// second false brings the arrow back.
void ProgramMenuShell::SetWaitCursor(bool wait) {
    // Nested scopes: the arrow comes back when the outermost ends.
    waitDepth_ += wait ? 1 : -1;
    // Without this an unmatched false would leave -1, and the next true would only reach 0 and
    // still show the arrow.
    if (waitDepth_ < 0) waitDepth_ = 0;
    setCursor(waitDepth_ > 0 ? CursorShape::Wait : CursorShape::Arrow);
}

void ProgramMenuShell::ShowPleaseWait() { program_.ShowPleaseWait(); }
void ProgramMenuShell::HidePleaseWait() { program_.HidePleaseWait(); }

// Shown by the menu pages, not as a window. The result of SendToFlash is ignored, so before the
// menus have started the message is lost.
void ProgramMenuShell::ShowMessageBox(const std::string& message, int icon, const std::string& title) {
    SendToFlash(MessageBoxUpdate(message, icon, title));
}

// Any result other than IDYES counts as no.
bool ProgramMenuShell::AskYesNo(const std::string& question, const std::string& title) {
    return messageBox(program_.GetMainWindow(), question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool ProgramMenuShell::ShowOnlineAgreement() { return GameSpyEULA::DoModal(program_.GetMainWindow()) == IDOK; }

// Returns 1 for a chosen folder and 2 otherwise; `chosen` is written only in the first case.
int ProgramMenuShell::DoFolderDialog(const std::string& title, const std::string& startFolder, std::string& chosen) {
    const ChooserResult result = folderDialog(program_.GetMainWindow(), title, startFolder);
    if (result.result != IDOK) return 2;
    chosen = result.path;
    return 1;
}

void ProgramMenuShell::OpenWithDesktop(const std::string& target) {
    // The desktop's opener gets the target as one argument; no shell reads it.
    if (!StartProgram("xdg-open", {target}, {}))
        std::fprintf(stderr, "MV2KTBike: %s could not be opened\n", target.c_str());
}

// A failed start is reported on the standard error alone; the caller gets no result.
void ProgramMenuShell::StartUpdater(const std::string& folder) {
    if (!StartProgram(std::filesystem::path(folder) / kUpdater, {}, folder))
        std::fprintf(stderr, "MV2KTBike: the updater in %s could not be started\n", folder.c_str());
}

void ProgramMenuShell::InjectKeyEvent(unsigned message, unsigned long wParam, long lParam) {
    menus_.InjectKeyEvent(message, wParam, lParam);
}

void ProgramMenuShell::ShowInGameMenus(bool expand) { menus_.ShowInGameMenus(expand); }

// This and the next three return references into the program's state, so a write by the settings
// code is seen at once by others that read it, such as MenuScript's test for idle menus.
int& ProgramMenuShell::QueuedUIEvent() { return program_.state().QueuedUIEvent; }
bool& ProgramMenuShell::MenuStartPending() { return program_.state().MenuStartPending; }
bool& ProgramMenuShell::AfterRidePending() { return program_.state().AfterRidePending; }
bool& ProgramMenuShell::VideoModeChanged() { return program_.state().videoModeChanged; }

// Only records the request in the program's state; no mode is changed here.
void ProgramMenuShell::RequestVideoMode(int subsystem, int mode) {
    program_.state().requestedSubsystem = subsystem;
    program_.state().requestedVideoMode = mode;
}

// Either flag is enough. The engine's global data may be null, and then the program's own flag
// decides alone.
bool ProgramMenuShell::PelotonLAN() const {
    const _GlobalDataStruct* global = program_.engine().GlobalData();
    return program_.state().pelotonLAN || (global && global->PelotonLAN);
}

bool ProgramMenuShell::MPStartHost(bool host, bool localRider, const char* address, int port, int sport) {
    return program_.engineInterface().MV2EngineMPStartHost(host, localRider, address, port, sport);
}

void ProgramMenuShell::MPApplyHostSettings(const mp::MV2SessionData& session) {
    program_.engineInterface().MV2KT_MPApplyHostSettings(session);
}

void ProgramMenuShell::MPEndSession() { program_.engineInterface().MV2KT_MPEndSession(); }

void ProgramMenuShell::MPSetStartTime(int minutes) { program_.engineInterface().MV2KT_MPSetStartTime(minutes); }

}  // namespace mv2::mainapp
