#pragma once

#include "platform/window/dialog.h"

namespace mv2::mainapp {

// The modeless "Please Wait ..." box shown around long operations (a ride's end,
// a change of video mode).
class PleasWaitDlg {
public:
    static constexpr int kResource = 134;
    ~PleasWaitDlg() { DestroyWindow(); }

    // Makes the box owned by `owner`, hidden until Show(). False without a window system.
    bool Create(mv2::window::HWND owner);
    void Show();
    void Hide();
    bool IsVisible() const;
    void DestroyWindow();
    mv2::window::HWND hwnd() const { return dialog_ ? dialog_->hwnd() : nullptr; }

    static mv2::window::DialogTemplate Template();

private:
    mv2::window::Dialog* dialog_ = nullptr;
};

// The online services' agreement, asked before the first sign-in: IDOK when the
// rider accepts it, IDCANCEL when not.
class GameSpyEULA {
public:
    static constexpr int kResource = 135;
    static constexpr int kAgreementText = 1034;
    static int DoModal(mv2::window::HWND owner);
    static mv2::window::DialogTemplate Template();
};

// The product name in captions and message boxes.
inline constexpr const char* kProductName = "Movantris 2 KT";

}  // namespace mv2::mainapp
