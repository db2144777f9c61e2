/*
 * Describes the dialog as data and connects it to the session that does the work. Both ways of
 * showing it route their messages to proc(), which acts on two of them. Initialisation prepares
 * the diagnostic files, and a click on OK builds the mail, sends it, keeps the outcome and reports
 * it before closing.
 */
#include "tools/diag/diag_dialog.h"

#include "platform/window/message_box.h"

#include <iostream>

namespace mv2::diag {

using namespace mv2::window;

// Session and clock are kept by reference, so both must outlive the dialog.
CMV2KTDiagDlg::CMV2KTDiagDlg(DiagSession& session, Clock& clock) : session_(session), clock_(clock) {}

DialogTemplate CMV2KTDiagDlg::Template() {
    namespace cs = control_style;
    DialogTemplate t;
    t.id = 102;
    t.caption = "Movantris 2 KT Diagnostics Utility";
    t.cx = 527;
    t.cy = 331;
    t.font = "MS Shell Dlg";
    t.pointSize = 8;
    // Texts with id -1 are not addressed by the handlers. The crash note has its own id because
    // OnInitDialog may hide it.
    t.controls = {
        {ControlKind::Static, -1,
         "This utility will create an email addressed to our Support Department and will attach two diagnostics "
         "files.",
         7, 7, 513, 10, cs::Centre},
        {ControlKind::Static, IDC_CRASH_NOTE,
         "It is important that you run this utility and send the email it creates *after* Movantris 2 KT crashes, "
         "but *before* you try to start it again.",
         7, 22, 513, 18, cs::Centre},
        {ControlKind::Static, -1,
         "Please add a detailed description of the problem including the steps you took to produce the problem.", 7, 45,
         513, 10, cs::Centre},
        {ControlKind::Edit, IDC_DESCRIPTION, "", 7, 58, 513, 170, cs::Multiline},
        {ControlKind::Static, IDC_ADDRESSES_LABEL,
         "If you would like a copy of this email sent to additional email addresses, enter them here:", 7, 236, 513, 10,
         0},
        {ControlKind::Edit, IDC_ADDRESSES, "", 7, 249, 513, 14, 0},
        {ControlKind::Static, IDC_CLICK_OK, "Click OK to create and send the email.", 7, 274, 513, 10, cs::Centre},
        {ControlKind::Button, IDOK, "OK", 200, 306, 60, 16, cs::Default},
        {ControlKind::Button, IDCANCEL, "Cancel", 267, 306, 60, 16, 0},
    };
    return t;
}

int CMV2KTDiagDlg::DoModal() {
    return Dialog::runModal(Template(), nullptr, [this](Dialog& d, UINT m, WPARAM w, LPARAM) { return proc(d, m, w); });
}

// The callback captures `this`, so this object must live as long as the returned dialog can still
// receive messages.
Dialog* CMV2KTDiagDlg::showModeless() {
    return Dialog::createModeless(Template(), nullptr,
                                  [this](Dialog& d, UINT m, WPARAM w, LPARAM) { return proc(d, m, w); });
}

bool CMV2KTDiagDlg::proc(Dialog& d, UINT message, WPARAM wParam) {
    if (message == WM_INITDIALOG) {
        OnInitDialog(d);
        return true;
    }
    // The notification code is checked as well as the id, so that other notifications from the
    // button do not send the mail.
    if (message == WM_COMMAND && loWord(wParam) == IDOK && hiWord(wParam) == BN_CLICKED) {
        OnOK(d);
        return true;
    }
    return false;  // Cancel and the close box end the dialog by themselves
}

void CMV2KTDiagDlg::OnInitDialog(Dialog& d) {
    // The note asks the user to wait for a crash, which is pointless when the command line says
    // that it has happened.
    if (session_.switches().crashed) d.showItem(IDC_CRASH_NOTE, false);
    // OnOK takes the mail's subject from this caption, so the title set here also decides the
    // subject.
    d.setCaption(session_.switches().title);
    // The files are written before the user types: the report describes the
    // machine as the crash left it.
    for (const std::string& problem : session_.prepare()) std::cerr << "MV2KTDiag: " << problem << "\n";
}

void CMV2KTDiagDlg::OnOK(Dialog& d) {
    const std::string description = d.itemText(IDC_DESCRIPTION);
    // Returning here leaves the dialog open with its fields untouched. Only a wholly empty text is
    // refused; a single blank passes.
    if (description.empty()) {
        messageBox(d.hwnd(), kNoDescriptionText, d.caption(), MB_ICONINFORMATION);
        return;
    }
    // Disabled before the send, which may wait for the mail program, so that a second click cannot
    // start another one.
    d.enableItem(IDOK, false);
    const DiagnosticMail mail = session_.mail(MailSubject(d.caption()), description, d.itemText(IDC_ADDRESSES));
    // Stored before the message box appears, so outcome() is already filled while the user reads
    // the result.
    outcome_ = session_.send(mail, clock_);
    messageBox(d.hwnd(), session_.resultText(*outcome_), d.caption(),
               outcome_->handedOver ? MB_ICONINFORMATION : MB_ICONERROR);
    // The dialog ends with IDOK even when the mail was not handed over; outcome() tells the two
    // apart.
    d.endDialog(IDOK);
}

}  // namespace mv2::diag
