#pragma once

#include "platform/clock/clock.h"
#include "platform/window/win32_types.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv2::mainapp {

struct ProgramState;
class RequestDispatcher;

// A rider's choices for a run that has none (the ride command, tests), read from a
// file, one step a line:
//   <requestAction .../> or <dataUpdate .../>  what the menus would send, handed to
//                                             the menus' dispatcher
//   answer yes | answer no                    the program's next question is answered so
//   ride SECONDS MPH                          the rider of the next ride: the machine's
//                                             speed keys held to MPH, the ride ended
//                                             (Escape) after SECONDS
//   wait-ride                                 until a ride has ended and the menus
//                                             are back after it
// Blank lines and lines that begin with '#' are skipped. A step waits while the menus
// are starting or have an event queued, and for the program's own after-ride step.
class MenuScript {
public:
    struct Step {
        enum class Kind { Message, Answer, Ride, WaitRide };
        Kind kind = Kind::Message;
        std::string message;  // Message
        bool yes = false;     // Answer
        uint32_t rideSeconds = 0;
        int rideMph = 0;
    };

    // The steps of a script text; nothing, with `error` naming the line, when one
    // is not a step.
    static std::optional<std::vector<Step>> Parse(const std::string& text, std::string& error);

    struct Setup {
        ProgramState* state = nullptr;
        RequestDispatcher* dispatcher = nullptr;
        Clock* clock = nullptr;
        // Queues the answer to the program's next question.
        std::function<void(bool yes)> answer;
        // Posts a key message to the program's window.
        std::function<void(mv2::window::UINT message, int key)> postKey;
    };

    MenuScript(Setup setup, std::vector<Step> steps);

    // From the menu frame, once a pass: runs the steps that can run now.
    void MenuStep();
    // From a timer, during rides too: the rider's keys.
    void RideTick();
    bool finished() const { return next_ >= steps_.size(); }
    int ridesEnded() const { return ridesEnded_; }

    // One speed key changes the keyboard machine's speed by this much.
    static constexpr int kMphPerKey = 5;

private:
    // The menus take a step: started, nothing queued, no after-ride step due.
    bool menusIdle() const;

    Setup s_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    // The rider of the next ride.
    uint32_t rideSeconds_ = 0;
    int rideMph_ = 0;
    // The ride under way.
    bool riding_ = false, escapeSent_ = false;
    uint32_t rideStartMs_ = 0;
    int keysSent_ = 0;
    int ridesEnded_ = 0, ridesWaitedFor_ = 0;
};

}  // namespace mv2::mainapp

namespace mv2::window {
class WindowSystem;
}

namespace mv2::mainapp {

class MainProgram;

// A menu script run in the program: its questions answered through the window
// layer's replies, its rider's keys posted to the render window from a timer of a
// window of its own (which runs during rides as well).
class ScriptedRun {
public:
    // Nothing, with `error`, when the file does not read or is not a script.
    static std::unique_ptr<ScriptedRun> Start(const std::filesystem::path& file, MainProgram& program,
                                              RequestDispatcher& dispatcher, mv2::window::WindowSystem& windows,
                                              std::string& error);
    ~ScriptedRun();
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;

    MenuScript& script() { return script_; }

    static constexpr uint32_t kTickMs = 100;

private:
    ScriptedRun(MenuScript::Setup setup, std::vector<MenuScript::Step> steps)
        : script_(std::move(setup), std::move(steps)) {}
    static mv2::window::LRESULT TimerProc(mv2::window::HWND hwnd, mv2::window::UINT message, mv2::window::WPARAM wParam,
                                          mv2::window::LPARAM lParam);

    MenuScript script_;
    mv2::window::HWND window_ = nullptr;
};

}  // namespace mv2::mainapp
