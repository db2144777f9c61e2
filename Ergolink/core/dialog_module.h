#pragma once

// How the library gets its dialogs. The console forms are the library's own
// (Ergolink/console/); what shows them is the dialog module, a library of its
// own (libErgolinkDialogs.so, Ergolink/dialogs/) that links the window layer
// with its Dear ImGui drawing, so that libErgolink.so itself links neither
// ImGui nor GL. InitErgolink loads the module, by name, only when the process
// has a display to show forms on (a DISPLAY, a WAYLAND_DISPLAY or an
// SDL_VIDEODRIVER other than "dummy"), binds its entry function and asks it
// whether the display really opens; only then does it set bShowDialogs. In
// every other case (no display, no module, a module without its entry) the
// library runs the no-dialog form of every console wait.

namespace ergolink {

class ConsoleForm;

// What the module gives the library; filled by its entry function.
struct DialogModuleEntries {
    int version = 0;
    // Shows a form modally on the calling thread; its result, or -1.
    int (*runForm)(ConsoleForm& form, void* owner) = nullptr;
    void (*messageBox)(void* owner, const char* text, const char* caption) = nullptr;
    // Whether forms can be shown on this thread (a display opened).
    bool (*hasDisplay)() = nullptr;
};
inline constexpr int kDialogModuleVersion = 1;

// The module's entry function, by this name: fills the entries, false when
// the module cannot serve this library.
using DialogModuleEntry = bool (*)(DialogModuleEntries* entries, int version);
inline constexpr const char* kDialogModuleEntryName = "ErgolinkDialogsEntry";
inline constexpr const char* kDialogModuleName = "ErgolinkDialogs";

// Loads the module once per process when a display is named and returns
// whether the library shows its forms (InitErgolink sets bShowDialogs to it).
// Writes one COMDebug.txt line saying which form the library takes and why.
bool loadDialogModule();

// Uses these entries instead of the module file (a program, or a test, that
// links the dialogs itself); null entries forget them.
void useDialogModule(const DialogModuleEntries* entries);

}  // namespace ergolink
