#pragma once

#include "platform/clock/clock.h"

#include <cstdint>
#include <functional>
#include <string>

namespace mv2::mainapp {

class AfterRideSave;
class LiveRacingJoin;
class MenuEngine;
class MenuInterface;
class MenuSettings;
class MenuShell;
class RequestDispatcher;
class SettingsLists;
struct ProgramState;

// What the menu frame asks of the program's shell: its state, the engine's start
// in menu mode, one drawn frame, the queued event and the end of the program.
class MenuFrameHost {
public:
    virtual ~MenuFrameHost() = default;
    virtual ProgramState& state() = 0;
    // False when the engine or its camera did not start.
    virtual bool MenuEngineStart() = 0;
    virtual void RenderFrame() = 0;
    virtual void ProcessNextEvent() = 0;
    virtual void HidePleaseWait() = 0;
    virtual void Quit() = 0;
};

// The menu mode's frame, run whenever the program's message queue is empty and no
// ride runs: the online service's step every 20 ms, the live-racing join step
// every 50 ms, the engine's start in menu mode on the first pass (and after a
// change of video mode), the menus' update and drawing, the one queued event and
// the menus' messages kept while it waited; after a ride the save of the ride, and
// once a run the offer of a software update.
class MenuFrame {
public:
    struct Setup {
        MenuFrameHost* host = nullptr;
        MenuInterface* menus = nullptr;
        Clock* clock = nullptr;
        // The online-session manager's update (the manager made when needed); may be empty.
        std::function<void()> onlineStep;
        // The parts of the menus' code; each may be null until the menus have it.
        MenuEngine* engine = nullptr;
        MenuShell* shell = nullptr;
        MenuSettings* settings = nullptr;
        SettingsLists* lists = nullptr;
        RequestDispatcher* dispatcher = nullptr;
        LiveRacingJoin* join = nullptr;
        AfterRideSave* save = nullptr;
    };

    static constexpr uint32_t kOnlinePeriodMs = 20;
    static constexpr uint32_t kJoinPeriodMs = 50;
    static constexpr const char* kTitle = "Movantris 2 KT";
    static constexpr const char* kUpdateQuestion =
        "There might be an update available for Movantris 2 KT.\n\nIt is very important that the most recent "
        "update is installed.  Would you like to check for updates via the Internet now?";
    static constexpr const char* kUpdaterFolder = "MV2KTRow_EZUpdate/";

    explicit MenuFrame(Setup setup);

    void Idle();

private:
    // True when `period` ms have passed since `stamp` (then restamped).
    bool due(uint32_t& stamp, uint32_t period);
    bool startEngine();
    void afterStart();
    void afterRide();
    void offerUpdate();

    Setup s_;
    uint32_t onlineStamp_ = 0, joinStamp_ = 0;
    bool stampsSet_ = false;
    bool offerUpdate_ = true;
};

}  // namespace mv2::mainapp
