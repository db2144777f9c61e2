/*
 * Runs the wait at a treadmill console as short polling steps over the library's port.
 * waitAtConsole() starts or resumes the one shared ConsoleWait, then either lets a modal form call
 * step() on its timer or makes a single step through PowerjogConnectNoDialog(). Each step reports
 * 1, 2 or 99, and the progress between steps is kept in the ConsoleWait. The wait has to be ended
 * once a result other than 99 comes, or the next call in that mode would resume it.
 */
#include "Ergolink/console/console_wait.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/console/console_form.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/devices/powerjog/powerjog_reply.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace ergolink {

namespace {

constexpr uint8_t kNurytecRemote = 0xAC;
// Bytes one Nury Tec step looks at: a console that keeps talking cannot hold it.
constexpr int kNurytecBytesPerStep = 64;
// Counts single-byte reads, empty ones included: a silent console costs 20 pauses of 50 ms, so one
// attempt sleeps 200 + 1000 = 1200 ms.
constexpr int kConnectReads = 20;
constexpr int kInteractivePollEvery = 8;
constexpr int kLabel = 1001;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

// The console's arrows, shown or hidden, and its answer.
bool setArrows(const char* command) {
    powerjogSend(command);
    sleepMs(200);
    return PowerjogCheckReply(true) == 0;
}

class PowerJogWaitForm final : public ConsoleForm {
public:
    explicit PowerJogWaitForm(ConsoleWait& wait) : wait_(wait) {}
    const mv2::window::DialogTemplate& layout() const override {
        using namespace mv2::window;
        static const DialogTemplate kLayout{
            0,
            "Movantris Powerjog Interface",
            190,
            86,
            "MS Shell Dlg",
            8,
            {{ControlKind::Static, kLabel,
              "Please select 'Powerjog Interactive' on the treadmill control consol and press 'Select'", 10, 10, 170,
              40, control_style::Centre},
             {ControlKind::Button, IDCANCEL, "&Cancel", 70, 60, 50, 16, control_style::Default}}};
        return kLayout;
    }
    void activate(FormView& view) override {
        // The static layout is shared by the modes and carries the Powerjog caption, so the Nury
        // Tec wait replaces it here.
        if (wait_.mode() == ConsoleWait::Mode::NurytecRemote) view.setCaption("Movantris Nury Tec Interface");
        view.setText(kLabel, wait_.formText());
        view.setTimer(wait_.timerMs());
    }
    std::optional<int> timer(FormView&) override {
        const int result = wait_.step();
        if (result == 99) return std::nullopt;
        return result == 1 ? kFormOk : kFormCancel;
    }
    int cancel(FormView& view) override {
        view.stopTimer();
        return kFormCancel;
    }

private:
    ConsoleWait& wait_;
};

}  // namespace

void ConsoleWait::begin(Mode mode) {
    mode_ = mode;
    active_ = true;
    pollCounter_ = 0;
    silenceLogged_ = false;
}

const char* ConsoleWait::formText() const {
    switch (mode_) {
        case Mode::NurytecRemote: return "Press the REMOTE button on the treadmill console";
        case Mode::PowerjogConnect: return "Connecting to Powerjog...";
        case Mode::PowerjogInteractive:
            return "Please select 'Powerjog Interactive' on the treadmill control console and press 'Select'";
    }
    return "";
}

const char* ConsoleWait::statusText() const {
    return mode_ == Mode::PowerjogInteractive ? "Please select 'Powerjog Interactive' and press 'Select'" : formText();
}

uint32_t ConsoleWait::timerMs() const { return mode_ == Mode::PowerjogInteractive ? 250 : 50; }

int ConsoleWait::step() {
    switch (mode_) {
        case Mode::NurytecRemote: return nurytecStep();
        case Mode::PowerjogConnect: return connectStep();
        case Mode::PowerjogInteractive: return interactiveStep();
    }
    return 99;
}

// The treadmill answers its REMOTE button with 0xAC, which it is sent back.
int ConsoleWait::nurytecStep() {
    for (int i = 0; i < kNurytecBytesPerStep; ++i) {
        uint8_t byte = 0;
        // An empty port ends the step at once and the next call goes on listening. Bytes before
        // the remote code are dropped.
        if (ReadPort(&byte, 1) != 1) return 99;
        if (byte != kNurytecRemote) continue;
        WritePort(&byte, 1);
        sleepMs(100);
        return 1;
    }
    return 99;
}

// One connect attempt: the poll, and its acknowledgement or error.
int ConsoleWait::connectStep() {
    // Drops the leftovers of an earlier attempt, so that the reply read below belongs to this
    // poll.
    PurgePort();
    powerjogSend("#!I TI\r");
    sleepMs(200);
    std::string reply;
    bool complete = false;
    for (int read = 0; read < kConnectReads && !complete && reply.size() < kPowerjogReplyLimit; ++read) {
        char byte = 0;
        if (ReadPort(&byte, 1) != 1) {
            sleepMs(50);
            continue;
        }
        reply += byte;
        complete = byte == '\r';
    }
    if (!complete) {
        if (!silenceLogged_) {
            DebugLog(reply.empty() ? "the Powerjog console does not answer" : "the Powerjog console's reply has no end",
                     kPowerjogUnit, __LINE__, true, static_cast<long>(reply.size()));
            silenceLogged_ = true;
        }
        return 99;
    }
    const size_t n = reply.size();
    // The last byte is the carriage return, so ACK must fill the three before it: in "#ACK\r" n is
    // 5 and the compare starts at index 1.
    if (n >= 5 && reply.compare(n - 4, 3, "ACK") == 0) return 1;
    long error = 0;
    // Looks for the error number in the three characters before the carriage return. In "#E 12\r"
    // n is 6: index 2 is the space, index 3 starts the number and atol gives 12. Without a digit
    // the error stays 0.
    for (size_t i = n >= 4 ? n - 4 : 0; i + 1 < n; ++i) {
        if (reply[i] >= '0' && reply[i] <= '9') {
            error = std::atol(reply.c_str() + i);
            break;
        }
    }
    if (error == kPowerjogNotExternal) {
        // Another program still holds the console: release it and try again.
        PurgePort();
        powerjogSend("#!X\r");
        sleepMs(200);
        // The answer is read but not judged, since the next step polls again whatever it says.
        PowerjogCheckReply(true);
    }
    return 99;
}

// The rider chooses "Powerjog Interactive": the console says #KPI, and its
// arrows are shown and hidden once to take the program over.
int ConsoleWait::interactiveStep() {
    // The counter passes 8 on the ninth step after begin(), so a poll goes out on every ninth step
    // and the steps between only listen.
    if (++pollCounter_ > kInteractivePollEvery) {
        powerjogSend("#!I TI\r");
        pollCounter_ = 0;
        sleepMs(200);
    }
    char reply[20] = {};
    // Reads at most 19 of the 20 zeroed bytes, which leaves a terminator for strstr. The whole
    // reply must arrive in this one read, as nothing is carried over to the next step.
    const int n = ReadPort(reply, 19);
    if (n <= 0 || reply[n - 1] != '\r' || !std::strstr(reply, "#KPI")) return 99;
    if (!setArrows("#DARROWS 101\r")) return 2;
    return setArrows("#DARROWS 000\r") ? 1 : 2;
}

ConsoleWait& consoleWait() {
    static ConsoleWait wait;
    return wait;
}

int PowerjogConnectNoDialog() {
    ConsoleWait& wait = consoleWait();
    SetComMsg(wait.statusText());
    return wait.step();
}

int waitAtConsole(ConsoleWait::Mode mode) {
    ConsoleWait& wait = consoleWait();
    // Resuming keeps the poll counter; restarted on each single-step call, it would never reach
    // the ninth step and no poll would go out.
    const bool fresh = !wait.active() || wait.mode() != mode;
    if (fresh) wait.begin(mode);
    if (consoleFormsShown()) {
        PowerJogWaitForm form(wait);
        const int result = showConsoleForm(form, PowerJogWaitFrm);
        wait.end();
        return result;
    }
    // What a treadmill sent before the rider pressed its button is not the answer.
    if (fresh && mode == ConsoleWait::Mode::NurytecRemote) PurgePort();
    const int result = PowerjogConnectNoDialog();
    if (result != 99) wait.end();
    return result;
}

}  // namespace ergolink
