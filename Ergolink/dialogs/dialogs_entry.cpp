// The entry function of libErgolinkDialogs.so, which the equipment library
// binds by name (Ergolink/core/dialog_module.h).

#include "Ergolink/dialogs/form_runner.h"
#include "platform/base/export.h"

MV2_EXPORT bool ErgolinkDialogsEntry(ergolink::DialogModuleEntries* entries, int version) {
    if (!entries || version != ergolink::kDialogModuleVersion) return false;
    *entries = ergolink::dialogs::entries();
    return true;
}
