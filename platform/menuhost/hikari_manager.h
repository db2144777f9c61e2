#pragma once

#include "platform/clock/clock.h"
#include "platform/menuhost/flash_control.h"
#include "platform/menuhost/menu_movie.h"

#include <functional>
#include <string>
#include <vector>

namespace mv2::menuhost {

// A line for the program's debug log: the text, the source it comes from and its line
// there (a null source for a plain message).
using DebugLogSink = std::function<void(const std::string& text, const char* source, int line)>;

// The menu controls of the program: the list the manager drives every frame, the
// movie folder and library they load from, and where mouse and keyboard input go.
// Input goes to the topmost visible control under the pointer (the last one made
// wins), keys and wheel steps to the focused control. The controls are the
// program's: the manager only points at them. User-interface thread only.
class HikariManager {
public:
    explicit HikariManager(const MovieLibrary& movies, DebugLogSink log = {}, Clock& clock = SystemClock::Instance());
    ~HikariManager();
    HikariManager(const HikariManager&) = delete;
    HikariManager& operator=(const HikariManager&) = delete;
    // The manager that exists, or null.
    static HikariManager* getSingleton();

    // The movie folder: as given relative to the current folder, or as it stands.
    void setPath(const std::string& folder);
    void setFullyQualifiedPath(const std::string& folder);
    // The folder, with its separator, that movie file names follow.
    const std::string& path() const { return path_; }
    const MovieLibrary& movies() const { return movies_; }
    Clock& clock() const { return clock_; }
    void log(const std::string& text, const char* source, int line) const;

    // A control that loaded its movie and bound its functions; drawn after the ones before it.
    void setFlashControl(IFlashControl* control);
    const std::vector<IFlashControl*>& controls() const { return controls_; }
    // Forgets every control (the program deletes them).
    void deleteControls();
    // One frame of every control; the movies' time passes with `advance`.
    void update(bool advance);

    void focusControl(int x, int y, IFlashControl* control);
    IFlashControl* focusedControl() const { return focused_; }

    bool isPointOverHikari(int x, int y) const;
    // Each true when the menus took the input.
    bool injectMouseMove(short x, short y);
    bool injectMouseDown(int button);
    bool injectMouseUp(int button);
    bool injectMouseWheel(int delta);
    void injectKeyEvent(unsigned message, uintptr_t wParam, intptr_t lParam);

private:
    IFlashControl* controlAt(int x, int y) const;
    bool known(const IFlashControl* control) const;

    const MovieLibrary& movies_;
    DebugLogSink log_;
    Clock& clock_;
    std::string path_;
    std::vector<IFlashControl*> controls_;
    IFlashControl* focused_ = nullptr;
    IFlashControl* pressed_ = nullptr;  // takes the moves and the release after a press
    int mouseX_ = 0, mouseY_ = 0;
};

}  // namespace mv2::menuhost
