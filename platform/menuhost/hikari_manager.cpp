/*
 * Keeps the list of menu controls, updates them each frame and routes window input to them. List
 * order is drawing order, so hit tests walk it backwards to find the topmost control. A mouse move
 * stores the pointer position that later press and release calls use, since those carry no
 * coordinates. A left press also sets the focus, which decides where keys and wheel steps go.
 */
#include "platform/menuhost/hikari_manager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace mv2::menuhost {

namespace {
HikariManager* theManager = nullptr;

std::string withSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}
}  // namespace

HikariManager::HikariManager(const MovieLibrary& movies, DebugLogSink log, Clock& clock)
    : movies_(movies), log_(std::move(log)), clock_(clock) {
    // The manager made last is the one getSingleton() returns.
    theManager = this;
}

HikariManager::~HikariManager() {
    // An older manager that goes away must not clear the pointer to a newer one.
    if (theManager == this) theManager = nullptr;
}

HikariManager* HikariManager::getSingleton() { return theManager; }

void HikariManager::setPath(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    // When the absolute path cannot be found, the folder is kept as given. An empty folder gets no
    // separator, so it does not turn into the root.
    path_ = withSeparator(error ? folder : absolute.lexically_normal().string());
}

void HikariManager::setFullyQualifiedPath(const std::string& folder) { path_ = withSeparator(folder); }

void HikariManager::log(const std::string& text, const char* source, int line) const {
    if (log_)
        log_(text, source, line);
    else if (source)
        std::fprintf(stderr, "%s  File: %s, line: %d\n", text.c_str(), source, line);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void HikariManager::setFlashControl(IFlashControl* control) {
    // Null and repeated controls are ignored; a second entry would be updated twice a frame.
    if (control && !known(control)) controls_.push_back(control);
}

void HikariManager::deleteControls() {
    controls_.clear();
    // The program deletes the controls, so these pointers must not outlive the list.
    focused_ = pressed_ = nullptr;
}

void HikariManager::update(bool advance) {
    // A movie's call may change the list (a control shown, hidden or focused): walk a copy.
    const std::vector<IFlashControl*> controls = controls_;
    for (IFlashControl* control : controls) {
        // An earlier control's update may have emptied the list. known() compares addresses only,
        // so it can be asked about a control that is already gone.
        if (known(control)) control->update(advance);
    }
}

void HikariManager::focusControl(int, int, IFlashControl* control) {
    // Null takes the focus away; a control not in the list leaves it unchanged.
    if (!control || known(control)) focused_ = control;
}

bool HikariManager::known(const IFlashControl* control) const {
    return std::find(controls_.begin(), controls_.end(), control) != controls_.end();
}

IFlashControl* HikariManager::controlAt(int x, int y) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        if ((*it)->isPointOver(x, y)) return *it;
    }
    return nullptr;
}

bool HikariManager::isPointOverHikari(int x, int y) const { return controlAt(x, y) != nullptr; }

bool HikariManager::injectMouseMove(short x, short y) {
    mouseX_ = x;
    mouseY_ = y;
    // A pressed control keeps getting the moves when the pointer leaves it, so a drag can go on
    // outside its rectangle.
    IFlashControl* control = pressed_ && known(pressed_) ? pressed_ : controlAt(x, y);
    return control && control->injectMouseMove(control->toLocalX(x), control->toLocalY(y));
}

bool HikariManager::injectMouseDown(int button) {
    IFlashControl* control = controlAt(mouseX_, mouseY_);
    if (!control) return false;
    // Only the left button reaches a movie; the others are taken so the view behind stays still.
    if (button != 0) return true;
    pressed_ = control;
    if (focused_ != control) focusControl(0, 0, control);
    return control->injectMouseDown(control->toLocalX(mouseX_), control->toLocalY(mouseY_));
}

bool HikariManager::injectMouseUp(int) {
    IFlashControl* control = pressed_ && known(pressed_) ? pressed_ : controlAt(mouseX_, mouseY_);
    // Cleared before the movie is called, so the press is already over if that call leads back
    // into the manager.
    pressed_ = nullptr;
    return control && control->injectMouseUp(control->toLocalX(mouseX_), control->toLocalY(mouseY_));
}

bool HikariManager::injectMouseWheel(int delta) {
    return focused_ && focused_->getVisibility() && focused_->injectMouseWheel(delta);
}

void HikariManager::injectKeyEvent(unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (focused_ && focused_->getVisibility()) focused_->forwardWindowMessage(message, wParam, lParam);
}

}  // namespace mv2::menuhost
