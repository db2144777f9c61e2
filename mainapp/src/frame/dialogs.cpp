/*
 * Builds two dialogs from templates in code: a modeless wait box that is created once, then shown
 * and hidden as needed, and a modal agreement that blocks until it is answered. The wait box keeps
 * a pointer to its dialog, and its other methods do nothing while that pointer is null.
 */
#include "mainapp/src/frame/dialogs.h"

#include "platform/window/window_api.h"

namespace mv2::mainapp {

using namespace mv2::window;

namespace {

// Lines end in CR LF because that is the line break a multiline edit control expects.
constexpr const char* kAgreement =
    "Online play uses a game service run by the publisher of this program.\r\n\r\n"
    "To sign in, race and chat online, the service keeps your player name, your e-mail address, "
    "your password in protected form, your results and the address of your computer. It uses them "
    "only to run the online races and shows your name and results to the other riders.\r\n\r\n"
    "Be fair to the other riders: use no offensive names or messages and do not interfere with "
    "races. The service may close an account that does.\r\n\r\n"
    "The service is offered as it is, and may change or end. Choose \"I Accept\" to use it, or "
    "\"I Decline\" to ride without it.";

}  // namespace

DialogTemplate PleasWaitDlg::Template() {
    DialogTemplate t;
    t.id = kResource;
    t.caption = kProductName;
    t.cx = 120;
    t.cy = 40;
    t.font = "Microsoft Sans Serif";
    t.pointSize = 14;
    t.controls.push_back({ControlKind::Static, -1, "Please Wait ...", 0, 12, 120, 16, control_style::Centre});
    t.controls.push_back({ControlKind::Button, IDOK, "OK", 40, 30, 40, 8, control_style::Hidden});
    return t;
}

// A second call keeps the existing box and succeeds, ignoring the new owner.
bool PleasWaitDlg::Create(HWND owner) {
    if (dialog_) return true;
    dialog_ = Dialog::createModeless(Template(), owner);
    if (dialog_) showWindow(dialog_->hwnd(), SW_HIDE);
    return dialog_ != nullptr;
}

// updateWindow paints at once; the long work that follows may not return to the message loop, and
// the box would stay blank until it did.
void PleasWaitDlg::Show() {
    if (!dialog_) return;
    showWindow(dialog_->hwnd(), SW_SHOW);
    invalidateRect(dialog_->hwnd());
    updateWindow(dialog_->hwnd());
}

void PleasWaitDlg::Hide() {
    if (dialog_) showWindow(dialog_->hwnd(), SW_HIDE);
}

bool PleasWaitDlg::IsVisible() const { return dialog_ && isWindowVisible(dialog_->hwnd()); }

// The member is cleared first, so a repeated call, such as the destructor's, finds nothing to do.
// The dialog is destroyed only while its window still belongs to it.
void PleasWaitDlg::DestroyWindow() {
    if (!dialog_) return;
    Dialog* dialog = dialog_;
    dialog_ = nullptr;
    if (Dialog::fromWindow(dialog->hwnd()) == dialog) dialog->destroy();
}

DialogTemplate GameSpyEULA::Template() {
    DialogTemplate t;
    t.id = kResource;
    t.caption = std::string(kProductName) + " - Online Services Agreement";
    t.cx = 300;
    t.cy = 200;
    // The text is 286 wide from 7, which leaves the same margin of 7 at the right of the 300 wide
    // box.
    t.controls.push_back({ControlKind::Edit, kAgreementText, kAgreement, 7, 7, 286, 160,
                          control_style::Multiline | control_style::ReadOnly});
    t.controls.push_back({ControlKind::Button, IDOK, "I Accept", 180, 176, 50, 14, control_style::Default});
    t.controls.push_back({ControlKind::Button, IDCANCEL, "I Decline", 240, 176, 50, 14});
    return t;
}

int GameSpyEULA::DoModal(HWND owner) { return Dialog::runModal(Template(), owner); }

}  // namespace mv2::mainapp
