#pragma once

// A dialog drawn with Dear ImGui in its own SDL window with a GL context of its
// own. The controls sit where the template puts them; what the user does goes
// to the dialog's user actions, after the frame that saw it, so a procedure that
// ends or destroys the dialog never runs inside the drawing.

#include <memory>

namespace mv2::window {

class Dialog;
class WindowSystem;

class DialogView {
public:
    // Null when the window has no display or no GL context can be made.
    static std::unique_ptr<DialogView> create(Dialog& dialog, WindowSystem& system);
    virtual ~DialogView() = default;
    // Draws the dialog (as many frames as its queued input needs) and shows it.
    virtual void paint() = 0;
};

}  // namespace mv2::window
