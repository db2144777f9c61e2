#pragma once

// The wait at a treadmill's console before a ride (the form TPowerJogWaitFrm
// and its twin PowerjogConnectNoDialog): the Nury Tec's REMOTE button, the
// Powerjog's first connect, and the Powerjog's "Powerjog Interactive" program.
// One machine serves both: the form runs its step on every timer tick, the
// twin runs one step per call and keeps the progress for the next.

#include <cstdint>

namespace ergolink {

class ConsoleWait {
public:
    enum class Mode { NurytecRemote, PowerjogConnect, PowerjogInteractive };

    // A fresh wait: the poll counter restarts.
    void begin(Mode mode);
    void end() { active_ = false; }
    bool active() const { return active_; }
    Mode mode() const { return mode_; }

    const char* formText() const;
    const char* statusText() const;
    uint32_t timerMs() const;

    // One polling step: 1 ready, 2 refused (a console command failed), 99 still waiting.
    int step();

private:
    int nurytecStep();
    int connectStep();
    int interactiveStep();

    Mode mode_ = Mode::PowerjogConnect;
    bool active_ = false;
    int pollCounter_ = 0;
    bool silenceLogged_ = false;
};

// The session's one console wait.
ConsoleWait& consoleWait();

// Waits for the console: with forms shown, the wait form until it closes (1
// ready, 2 cancelled or refused); without, one step of the twin (99: call again
// later). A wait in another mode, or none under way, starts fresh.
int waitAtConsole(ConsoleWait::Mode mode);

// The twin: one step of the wait under way, with its status text.
int PowerjogConnectNoDialog();

}  // namespace ergolink
