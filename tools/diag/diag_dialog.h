#pragma once

#include "platform/clock/clock.h"
#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "tools/diag/diag_session.h"

#include <optional>

namespace mv2::diag {

// Control ids of the utility's dialog.
enum DiagControl : int {
    IDC_CRASH_NOTE = 1000,  // "It is important that you run this utility ..."
    IDC_CLICK_OK = 1001,
    IDC_ADDRESSES_LABEL = 1002,
    IDC_DESCRIPTION = 1004,
    IDC_ADDRESSES = 1006,
};

// The utility's one dialog: at start it writes the files, on OK it sends them with
// the user's description; Cancel closes without mail.
class CMV2KTDiagDlg {
public:
    CMV2KTDiagDlg(DiagSession& session, Clock& clock);

    // Runs the dialog modally: IDOK after a send, IDCANCEL otherwise.
    int DoModal();
    // The dialog as a modeless one that the thread's loop (or a test) drives.
    window::Dialog* showModeless();

    static window::DialogTemplate Template();

    // What the send came to; nothing before one.
    const std::optional<MailOutcome>& outcome() const { return outcome_; }

private:
    bool proc(window::Dialog& d, window::UINT message, window::WPARAM wParam);
    void OnInitDialog(window::Dialog& d);
    void OnOK(window::Dialog& d);

    DiagSession& session_;
    Clock& clock_;
    std::optional<MailOutcome> outcome_;
};

}  // namespace mv2::diag
