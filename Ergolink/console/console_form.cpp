/*
 * Hands a console form to the loaded dialog module and turns a missing module or a failed display
 * into the Cancel result, so callers have one outcome to handle. showConsoleForm() sets the
 * exported pointer just for the modal call.
 */
#include "Ergolink/console/console_form.h"

#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"

ergolink::ConsoleForm* PowerjogSelectCourseForm = nullptr;
ergolink::ConsoleForm* AxiomDisconnectForm = nullptr;
ergolink::ConsoleForm* CSAFE_IDForm = nullptr;
ergolink::ConsoleForm* PowerJogWaitFrm = nullptr;

namespace ergolink {

bool consoleFormsShown() { return g_ComStuff.bShowDialogs && optionalServices().dialogs.runForm; }

int showConsoleForm(ConsoleForm& form, ConsoleForm*& exported) {
    const DialogServices& dialogs = optionalServices().dialogs;
    if (!dialogs.runForm) return kFormCancel;
    exported = &form;
    const int result = dialogs.runForm(form, g_ComStuff.hParentWnd);
    // The callers' forms live on their stacks, so the pointer must be cleared before returning.
    exported = nullptr;
    if (result < 0) {
        DebugLog(("the form \"" + form.layout().caption + "\" could not be shown").c_str(), kCoreUnit, __LINE__, true,
                 result);
        return kFormCancel;
    }
    return result;
}

}  // namespace ergolink
