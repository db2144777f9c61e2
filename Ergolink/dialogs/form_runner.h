#pragma once

// Shows the library's console forms on the window layer's dialog facility.

#include "Ergolink/core/dialog_module.h"

namespace ergolink::dialogs {

// Runs a form modally on the calling thread's window system (one is made for
// the form's time when the thread has none) and returns its result; -1 when it
// cannot be shown. An exception while it is shown counts as Cancel.
int runForm(ConsoleForm& form, void* owner);
void messageBox(void* owner, const char* text, const char* caption);
// Whether the calling thread's window system, or one made now, has a display.
bool hasDisplay();

// The module's entries, for a program that links the dialogs itself.
DialogModuleEntries entries();

}  // namespace ergolink::dialogs
