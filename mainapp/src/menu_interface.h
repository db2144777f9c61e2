#pragma once

#include <string>

namespace mv2::mainapp {

// What the program's shell asks of its menus: their start and end, their frame,
// their drawing over the 3D view, the pages of a ride's start and end, their
// layout on the window and the input they take. The menu pages implement it; the
// shell knows nothing else of them.
class MenuInterface {
public:
    virtual ~MenuInterface() = default;

    // False when the menus cannot start (the program then ends).
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() const = 0;
    // One menu frame: the menus' time passes and their calls are answered.
    virtual void Update() = 0;
    // Draws the menus over the current frame.
    virtual void RenderControls() = 0;
    // 1 the loading page of a ride, 0 back to the main page.
    virtual void ShowLoadingPage(int loading) = 0;
    virtual void SetUIFrozen(bool frozen) = 0;
    // The in-game items laid out on a view of that size; false ends the program.
    virtual bool LayoutInGameItems(int width, int height) = 0;
    virtual void ReleaseControlSurfaces() = 0;
    // A data-update message to the menus, and an action request as if a page sent it.
    virtual void SendDataUpdate(const std::string& xml) = 0;
    virtual void InjectRequest(const std::string& xml) = 0;

    // Mouse input (buttons: 0 left, 1 right; wheel: 1 away from the user, 0 toward).
    virtual void InjectMouseMove(int x, int y) = 0;
    virtual void InjectMouseDown(int button) = 0;
    virtual void InjectMouseUp(int button) = 0;
    virtual void InjectMouseWheel(int direction) = 0;
    // True while the pointer is over an in-game menu item.
    virtual bool IsPointerOverMenu() const = 0;

    // Every setting has been pushed since the start: from then on the input and the
    // frame's update reach the menus.
    virtual bool IsReady() const { return false; }
    virtual void SetReady() {}
    // The main menu page was loaded.
    virtual bool MainControlExists() const { return IsStarted(); }
    // A key message (WM_KEYDOWN, WM_KEYUP, WM_CHAR) for the page that has the keyboard.
    virtual void InjectKeyEvent(unsigned /*message*/, unsigned long /*wParam*/, long /*lParam*/) {}
    // The in-game items: expanded shows the menu items and hides the others, collapsed the reverse.
    virtual void ShowInGameMenus(bool /*expand*/) {}
};

}  // namespace mv2::mainapp
