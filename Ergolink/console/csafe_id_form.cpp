/*
 * Shows two short console forms: one waits until a CSAFE machine knows its user, the other holds
 * for a fixed time while an Axiom trainer disconnects. Each form supplies a fixed layout and
 * starts a timer when activated; a tick that returns a value ends the form with that result, an
 * empty one keeps it open. Where forms are not shown, the Axiom wait becomes a plain sleep of the
 * same length.
 */
#include "Ergolink/console/csafe_id_form.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/console/console_form.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/devices/csafe/csafe_module.h"

namespace ergolink {

namespace {

constexpr int kLabel = 1201;
constexpr int kSecondCancel = 1202;
constexpr const char* kAxiomDisconnectText = "Please wait while Movantris disconnects from the Axiom Powertrain...";

class CsafeIdForm final : public ConsoleForm {
public:
    const mv2::window::DialogTemplate& layout() const override {
        using namespace mv2::window;
        // Static because layout() returns a reference, which must stay valid after the call.
        static const DialogTemplate kLayout{
            0,
            "Movantris",
            151,
            65,
            "MS Shell Dlg",
            8,
            {{ControlKind::Static, kLabel, "On the exercise equipment's consol, enter your ID number", 8, 8, 135, 24,
              control_style::Centre},
             {ControlKind::Button, kSecondCancel, "&Cancel", 20, 42, 50, 16, 0},
             {ControlKind::Button, IDCANCEL, "&Cancel", 81, 42, 50, 16, control_style::Default}}};
        return kLayout;
    }
    void activate(FormView& view) override {
        // Only mode 2 with a console already in the ready state changes the text; otherwise the
        // layout's request for the ID number stays.
        if (g_nCsafeIdMode == 2 && g_nCsafeState == csafe::kReady) {
            view.setText(kLabel, "Waiting for a response from the exercise equipment...");
        }
        view.setTimer(100);
    }
    std::optional<int> timer(FormView&) override {
        // The rider at the console decides when; until then each tick asks
        // again.
        if (CSAFEUserIdFormTick()) return kFormOk;
        return std::nullopt;
    }
    // The timer stops first, so no further tick asks the console after the rider has cancelled.
    int cancel(FormView& view) override {
        view.stopTimer();
        return kFormCancel;
    }
    // Both buttons cancel.
    bool cancels(int id) const override { return id == kSecondCancel || id == mv2::window::IDCANCEL; }
};

class AxiomForm final : public ConsoleForm {
public:
    const mv2::window::DialogTemplate& layout() const override {
        using namespace mv2::window;
        static const DialogTemplate kLayout{
            0,
            "Movantris PowerTrain Interface",
            171,
            68,
            "MS Shell Dlg",
            8,
            {{ControlKind::Static, 1301, kAxiomDisconnectText, 10, 14, 151, 40, control_style::Centre}}};
        return kLayout;
    }
    void activate(FormView& view) override { view.setTimer(4000); }
    std::optional<int> timer(FormView&) override { return kFormOk; }
    int cancel(FormView&) override { return kFormCancel; }
};

}  // namespace

int CSAFEUserIdForm() {
    CsafeIdForm form;
    return showConsoleForm(form, CSAFE_IDForm);
}

// The form's result is dropped, so a cancel only ends the wait early; the sleep blocks the calling
// thread for the full 4000 ms.
void AxiomDisconnectWait() {
    if (consoleFormsShown()) {
        AxiomForm form;
        showConsoleForm(form, AxiomDisconnectForm);
        return;
    }
    SetComMsg(kAxiomDisconnectText);
    libraryClock().sleepMs(4000);
}

}  // namespace ergolink
