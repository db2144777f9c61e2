/*
 * Shows console forms as modal dialogs, shows error boxes and tells whether there is a display,
 * all handed out through the function table that entries() fills. runForm feeds each dialog
 * message to handle, which creates the view when the dialog is initialised, passes timer ticks and
 * Cancel clicks to the form, and ends the dialog with the form's result. Where no window system is
 * current, one is made for the length of the call.
 */
#include "Ergolink/dialogs/form_runner.h"

#include "Ergolink/console/console_form.h"
#include "platform/window/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"

#include <memory>

namespace ergolink::dialogs {

namespace {

using namespace mv2::window;

constexpr uintptr_t kFormTimer = 1;

// The form's view of its dialog.
class DialogFormView final : public FormView {
public:
    explicit DialogFormView(Dialog& dialog) : dialog_(dialog) {}
    void setText(int id, const std::string& text) override { dialog_.setItemText(id, text); }
    void setCaption(const std::string& caption) override { dialog_.setCaption(caption); }
    void setPicture(int id, const std::string& path) override { dialog_.setItemText(id, path); }
    void setList(int id, const std::vector<std::string>& items, int selected) override {
        dialog_.resetContent(id);
        for (const std::string& item : items) dialog_.addString(id, item);
        dialog_.setCurrentSelection(id, selected);
    }
    void setFont(int id, const ControlFont& font) override { dialog_.setItemFont(id, font); }
    void setTimer(uint32_t ms) override {
        // Remembered so that handle can re-arm the same interval after a tick; stopTimer leaves it
        // alone.
        interval_ = ms;
        mv2::window::setTimer(dialog_.hwnd(), kFormTimer, ms);
    }
    void stopTimer() override { killTimer(dialog_.hwnd(), kFormTimer); }
    uint32_t interval() const { return interval_; }

private:
    Dialog& dialog_;
    uint32_t interval_ = 0;
};

// The form's handlers on the dialog's messages: activation, its timer (off
// while the form works, re-armed unless the form closed) and its Cancel buttons.
bool handle(ConsoleForm& form, std::unique_ptr<DialogFormView>& view, Dialog& dialog, UINT message, WPARAM wParam) {
    switch (message) {
        case WM_INITDIALOG:
            view = std::make_unique<DialogFormView>(dialog);
            form.activate(*view);
            return true;
        case WM_TIMER: {
            if (wParam != kFormTimer || !view) return false;
            // Stopped before the form works, so a tick cannot come in again if the form's handler
            // runs messages itself.
            view->stopTimer();
            const std::optional<int> result = form.timer(*view);
            // The dialog may have been ended while the form worked; that result stands and the
            // timer is not re-armed.
            if (dialog.ended()) return true;
            if (result) {
                dialog.endDialog(*result);
            } else {
                view->setTimer(view->interval());
            }
            return true;
        }
        case WM_COMMAND:
            if (hiWord(wParam) != BN_CLICKED || !form.cancels(loWord(wParam)) || !view) return false;
            dialog.endDialog(form.cancel(*view));
            return true;
        // Closing the window counts as Cancel; before the view exists the message is only
        // swallowed.
        case WM_CLOSE:
            if (view) dialog.endDialog(form.cancel(*view));
            return true;
        default: return false;
    }
}

HWND ownerWindow(void* owner) {
    const HWND hwnd = static_cast<HWND>(owner);
    return hwnd && isWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace

int runForm(ConsoleForm& form, void* owner) {
    // Declared before the view and the dialog's run, so it is destroyed after them.
    std::unique_ptr<WindowSystem> own;
    if (!WindowSystem::current()) own = std::make_unique<WindowSystem>(WindowSystem::Mode::Auto);
    std::unique_ptr<DialogFormView> view;
    try {
        return Dialog::runModal(form.layout(), ownerWindow(owner),
                                [&](Dialog& dialog, UINT message, WPARAM wParam, LPARAM) {
                                    return handle(form, view, dialog, message, wParam);
                                });
    } catch (...) {
        // An exception from the form or the dialog ends here as a Cancel, so it does not pass
        // through the function table to the caller.
        return kFormCancel;
    }
}

void messageBox(void* owner, const char* text, const char* caption) {
    std::unique_ptr<WindowSystem> own;
    if (!WindowSystem::current()) own = std::make_unique<WindowSystem>(WindowSystem::Mode::Auto);
    mv2::window::messageBox(ownerWindow(owner), text ? text : "", caption ? caption : "", MB_OK | MB_ICONERROR);
}

bool hasDisplay() {
    if (WindowSystem* system = WindowSystem::current()) return system->hasDisplay();
    // The probe lives only for this question and is gone on return.
    WindowSystem probe(WindowSystem::Mode::Auto);
    return probe.hasDisplay();
}

DialogModuleEntries entries() {
    DialogModuleEntries e;
    e.version = kDialogModuleVersion;
    e.runForm = &runForm;
    e.messageBox = &messageBox;
    e.hasDisplay = &hasDisplay;
    return e;
}

}  // namespace ergolink::dialogs
