#pragma once

// The library's console forms: small modal windows, owned by the host's
// window, that poll the machine on a timer while the rider does what its
// console asks (press a remote button, choose a program, type a user number,
// pick a course) and close with a result. Each form is driven by the same
// state machine as its no-dialog twin, which makes one polling step per call
// instead: the form only adds the window, its timer and its Cancel button.
//
// The library describes a form (its template of controls and what happens on
// activation, on each timer tick and on Cancel); the dialog module
// (libErgolinkDialogs.so, Ergolink/dialogs/) shows it on the window layer's
// dialog facility. Without that module, or without a display, no form is
// shown and the no-dialog twins run (bShowDialogs stays clear).

#include "platform/base/export.h"
#include "platform/window/dialog_template.h"
#include "platform/window/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ergolink {

// Modal results of the forms.
inline constexpr int kFormOk = 1;
inline constexpr int kFormCancel = 2;
inline constexpr int kFormFailed = 102;  // the machine could not be reached again or refused a command

// What a form changes while it is shown; the dialog module implements it over
// the dialog's controls.
class FormView {
public:
    virtual ~FormView() = default;
    virtual void setText(int id, const std::string& text) = 0;
    virtual void setCaption(const std::string& caption) = 0;
    // A picture control shows the image file (a missing file leaves the old one).
    virtual void setPicture(int id, const std::string& path) = 0;
    // A list control's items and its selected index.
    virtual void setList(int id, const std::vector<std::string>& items, int selected) = 0;
    // A text control's own font.
    virtual void setFont(int id, const mv2::window::ControlFont& font) = 0;
    // Arms the form's timer with this interval (again: restarts it).
    virtual void setTimer(uint32_t ms) = 0;
    virtual void stopTimer() = 0;
};

class ConsoleForm {
public:
    virtual ~ConsoleForm() = default;
    virtual const mv2::window::DialogTemplate& layout() const = 0;
    // The form has been made and is about to show: texts and the timer.
    virtual void activate(FormView& view) = 0;
    // The timer fired (it is stopped meanwhile): a result closes the form with
    // it; nullopt re-arms the timer.
    virtual std::optional<int> timer(FormView& view) = 0;
    // The Cancel button or the close box: the result the form closes with.
    virtual int cancel(FormView& view) = 0;
    // The buttons that cancel the form.
    virtual bool cancels(int id) const { return id == mv2::window::IDCANCEL; }
};

// Shows a form modally through the dialog module and returns its result.
// `exported` (a data item of the library) points at the form while it is
// shown. Cancel (2) when no dialog module is loaded or the form cannot be shown.
int showConsoleForm(ConsoleForm& form, ConsoleForm*& exported);

// Whether the library shows its forms (bShowDialogs and a dialog module).
bool consoleFormsShown();

}  // namespace ergolink

// The forms while they are shown, null otherwise.
MV2_EXPORT ergolink::ConsoleForm* PowerjogSelectCourseForm;
MV2_EXPORT ergolink::ConsoleForm* AxiomDisconnectForm;
MV2_EXPORT ergolink::ConsoleForm* CSAFE_IDForm;
MV2_EXPORT ergolink::ConsoleForm* PowerJogWaitFrm;
