#pragma once

#include <string>

namespace mv2::mainapp {

// What the menus' settings code asks of the program around it: the menus' channel
// (the Flash bridge and its state) and the few windows it shows while it works.
class MenuShell {
public:
    virtual ~MenuShell() = default;

    // ---- the menus ----
    // The menus are started (their manager exists); nothing is sent while they are not.
    virtual bool MenusStarted() const = 0;
    // The main menu page exists.
    virtual bool MainControlExists() const = 0;
    // Every setting has been pushed once since the menus started.
    virtual bool MenusReady() const = 0;
    virtual void SetMenusReady() = 0;
    // One message to the menus; false when the page did not take it.
    virtual bool SendToFlash(const std::string& xml) = 0;

    // ---- the program's windows ----
    virtual void SetWaitCursor(bool wait) = 0;
    // The please-wait window, made once and kept.
    virtual void ShowPleaseWait() = 0;
    virtual void HidePleaseWait() = 0;
};

// The wait cursor for a scope.
class WaitCursor {
public:
    explicit WaitCursor(MenuShell& shell) : shell_(shell) { shell_.SetWaitCursor(true); }
    ~WaitCursor() { shell_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    MenuShell& shell_;
};

}  // namespace mv2::mainapp
