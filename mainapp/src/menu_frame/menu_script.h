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
//   wait-riders N SECONDS                     until the staging room lists N riders
//   wait-server SECONDS                       until the live-racing list holds a race
//                                             host; a search that ended without one
//                                             is asked again, as a rider would
// Blank lines and lines that begin with '#' are skipped. A step waits while the menus
// are starting or have an event queued, and for the program's own after-ride step.
// A wait-riders or wait-server step that runs out of time fails the script: its
// failure names the line and what was missing, and no step runs after it.
class MenuScript {
public:
    struct Step {
        enum class Kind { Message, Answer, Ride, WaitRide, WaitRiders, WaitServer };
        Kind kind = Kind::Message;
        int line = 0;         // in the script's text
        std::string message;  // Message
        bool yes = false;     // Answer
        uint32_t rideSeconds = 0;
        int rideMph = 0;
        int riders = 0;            // WaitRiders
        uint32_t waitSeconds = 0;  // WaitRiders, WaitServer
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
        // The riders the staging room lists.
        std::function<int()> stagingRiders;
        // The race hosts the live-racing list holds, and whether its last search has ended.
        std::function<int()> listedServers;
        std::function<bool()> searchEnded;
        // The script cannot go on: the text says why.
        std::function<void(const std::string& why)> fail;
    };

    MenuScript(Setup setup, std::vector<Step> steps);

    // From the menu frame, once a pass: runs the steps that can run now.
    void MenuStep();
    // From a timer, during rides too: the rider's keys.
    void RideTick();
    bool finished() const { return next_ >= steps_.size(); }
    bool failed() const { return failed_; }
    int ridesEnded() const { return ridesEnded_; }

    // One speed key changes the keyboard machine's speed by this much.
    static constexpr int kMphPerKey = 5;

private:
    // The menus take a step: started, nothing queued, no after-ride step due.
    bool menusIdle() const;
    // A wait step: true once it is met; fails the script when its time has run out.
    bool waitOver(const Step& step);
    void failWith(const Step& step, const std::string& why);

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
    // The wait step under way: its index and when it began.
    size_t waiting_ = SIZE_MAX;
    uint32_t waitStartMs_ = 0, lastSearchMs_ = 0;
    bool failed_ = false;
};

}  // namespace mv2::mainapp

namespace mv2::window {
class WindowSystem;
}

namespace mv2::mainapp {

class MainProgram;
class ProgramMenus;

// A menu script run in the program: its questions answered through the window
// layer's replies, its rider's keys posted to the render window from a timer of a
// window of its own (which runs during rides as well). A failed script ends the
// program with kFailedExitCode, its reason on the standard error.
class ScriptedRun {
public:
    // Nothing, with `error`, when the file does not read or is not a script.
    static std::unique_ptr<ScriptedRun> Start(const std::filesystem::path& file, MainProgram& program,
                                              ProgramMenus& menus, mv2::window::WindowSystem& windows,
                                              std::string& error);
    ~ScriptedRun();
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;

    MenuScript& script() { return script_; }

    static constexpr uint32_t kTickMs = 100;
    static constexpr int kFailedExitCode = 3;

private:
    ScriptedRun(MenuScript::Setup setup, std::vector<MenuScript::Step> steps)
        : script_(std::move(setup), std::move(steps)) {}
    static mv2::window::LRESULT TimerProc(mv2::window::HWND hwnd, mv2::window::UINT message, mv2::window::WPARAM wParam,
                                          mv2::window::LPARAM lParam);

    MenuScript script_;
    mv2::window::HWND window_ = nullptr;
};

}  // namespace mv2::mainapp
