/*
 * Lets the rider choose a course with the keys of the machine itself. A single CourseSelection
 * holds the device kind, the phase and the last reply: in phase 0 look() searches for the machine,
 * in phase 1 takeKey() reads its keys until accept() or cancel() ends the choice. CourseForm
 * drives these from its timer and owns the CourseList that the keys move through.
 * SelectCourseOnConsoleNoDialog() makes one step per call and accepts on the first input in phase
 * 1, with no list or key. begin() must run before a new selection, since the phase outlives the
 * form.
 */
#include "Ergolink/console/course_selection.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/console/console_form.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/equip_threads.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/devices/powerjog/powerjog_reply.h"

#include <cstring>

namespace ergolink {

namespace {

constexpr uint32_t kPowerjogPollMs = 1500;
constexpr int kInstructions = 1101;
constexpr int kCourseName = 1102;
constexpr int kPicture = 1103;
constexpr int kCourseList = 1104;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

// Ends the polling loop and closes the port.
void stopPollingLoop() {
    stopHandshake();
    HLDXClosePort();
}

bool startMachine() {
    // HLDXStart() reports failure as 0, whereas HLDXTestConnection() reports success as 0. The
    // threads are made only for a started machine.
    if (HLDXStart() == 0) return false;
    createThreads();
    resumeThreads();
    return true;
}

bool replyHas(const std::string& reply, const char* text) { return reply.find(text) != std::string::npos; }

// The console's key in a complete reply: '#' and the key's name.
CourseSelection::Key powerjogKey(const std::string& reply) {
    using Key = CourseSelection::Key;
    if (reply.empty() || reply.back() != '\r') return Key::None;
    // Each '#' is tried in turn and the first known key wins: in "#ACK\r#KRA\r" the first '#'
    // matches nothing and the second gives Next.
    for (size_t at = reply.find('#'); at != std::string::npos; at = reply.find('#', at + 1)) {
        const std::string rest = reply.substr(at + 1);
        if (rest.compare(0, 3, "KLA") == 0) return Key::Previous;
        if (rest.compare(0, 3, "KRA") == 0) return Key::Next;
        if (rest.compare(0, 3, "KUA") == 0) return Key::Select;
        if (rest.compare(0, 5, "KEXIT") == 0) return Key::Cancel;
    }
    return Key::None;
}

class CourseForm final : public ConsoleForm {
public:
    explicit CourseForm(CourseSelection& selection) : selection_(selection) {}

    const mv2::window::DialogTemplate& layout() const override {
        using namespace mv2::window;
        static const DialogTemplate kLayout{
            0,
            "Movantris Powerjog Interface",
            181,
            174,
            "MS Shell Dlg",
            8,
            {{ControlKind::Static, kInstructions,
              "Use the Left and Right Arrow keys to select a course.  When you have made your selection, press the "
              "Up Arrow.\"",
              8, 6, 165, 32, control_style::Centre},
             {ControlKind::Static, kCourseName, "", 8, 40, 165, 12, control_style::Centre},
             {ControlKind::Picture, kPicture, "", 26, 56, 128, 66, 0},
             {ControlKind::ComboBox, kCourseList, "", 8, 126, 165, 12, control_style::Hidden},
             {ControlKind::Button, IDCANCEL, "&Cancel", 65, 150, 50, 16, control_style::Default}}};
        return kLayout;
    }

    void activate(FormView& view) override {
        // Goes first because the caption and instructions below depend on the device and phase it
        // sets.
        selection_.begin();
        switch (selection_.device()) {
            case CourseSelection::Device::Axiom: view.setCaption("Movantris PowerTrain Interface"); break;
            case CourseSelection::Device::Tacx: view.setCaption("Movantris Tacx Interface"); break;
            default: view.setCaption("Movantris Powerjog Interface"); break;
        }
        view.setText(kInstructions, selection_.instructions());
        view.setFont(kCourseName, {"Arial", 16, true});
        list_.readSettings();
        show(view);
        view.setTimer(250);
    }

    std::optional<int> timer(FormView& view) override {
        if (selection_.device() == CourseSelection::Device::Other) return std::nullopt;
        const bool read = selection_.readInput();
        if (selection_.phase() == 0) {
            // For the Powerjog look() runs only when bytes came, for the other two on every tick.
            // A result of 0 covers both "not found yet" and "just found", so the text is set again
            // afterwards to match the phase.
            if (read && selection_.look() != 0) return kFormFailed;
            view.setText(kInstructions, selection_.instructions());
            return std::nullopt;
        }
        if (selection_.device() != CourseSelection::Device::Powerjog) g_ComStuff.bCourseLoaded = true;
        switch (selection_.takeKey()) {
            // The machine's cancel key takes the same path as the button, so an Axiom or Tacx
            // polling loop is stopped here too.
            case CourseSelection::Key::Cancel: return cancel(view);
            case CourseSelection::Key::Previous:
                list_.selectPrevious();
                show(view);
                break;
            case CourseSelection::Key::Next:
                list_.selectNext();
                show(view);
                break;
            case CourseSelection::Key::Select: {
                const int accepted = selection_.accept();
                // A machine that refuses at the end closes the form before save(), so the profile
                // keeps its former course.
                if (accepted != kFormOk) return accepted;
                list_.save();
                return kFormOk;
            }
            case CourseSelection::Key::None: break;
        }
        return std::nullopt;
    }

    int cancel(FormView& view) override {
        view.stopTimer();
        selection_.cancel();
        return kFormCancel;
    }

private:
    void show(FormView& view) {
        view.setList(kCourseList, list_.names(), list_.selected());
        view.setText(kCourseName, list_.selectedName());
        // A course without a picture leaves the one shown before.
        const std::filesystem::path picture = list_.picture();
        if (!picture.empty()) view.setPicture(kPicture, picture.string());
    }

    CourseSelection& selection_;
    CourseList list_;
};

}  // namespace

CourseSelection::Device CourseSelection::deviceOf(int code) {
    switch (code) {
        case 3:
        case 31:
        case 34: return Device::Axiom;
        case 29:
        case 30:
        case 41: return Device::Tacx;
        case 107: return Device::Powerjog;
        default: return Device::Other;
    }
}

void CourseSelection::begin() {
    device_ = deviceOf(g_ComStuff.nDeviceType);
    phase_ = 0;
    polled_ = false;
    reply_.clear();
}

bool CourseSelection::readInput() {
    // Axiom and Tacx have nothing to read here, as their keys arrive through HLDXGetButton(); true
    // lets the caller go on to look() or takeKey().
    if (device_ != Device::Powerjog) return device_ != Device::Other;
    const uint32_t now = libraryClock().milliseconds();
    // The unsigned subtraction stays right when the clock wraps: a last poll at 0xFFFFFF00 and a
    // time of 100 give 356 ms. polled_ makes the first call poll without waiting.
    if (!polled_ || now - lastPollMs_ > kPowerjogPollMs) {
        powerjogSend("#!I TI\r");
        sleepMs(200);
        polled_ = true;
        lastPollMs_ = libraryClock().milliseconds();
    }
    char buffer[20] = {};
    const int n = ReadPort(buffer, 19);
    // Replaces the reply on each call. With nothing read it becomes empty, so a Powerjog key is
    // acted on once.
    reply_.assign(buffer, buffer + (n > 0 ? n : 0));
    return n > 0;
}

int CourseSelection::look() {
    switch (device_) {
        case Device::Axiom:
            // A failed test closes the port and returns 0, so the selection stays in phase 0 and
            // tests again on the next step.
            if (HLDXTestConnection() != 0) {
                HLDXClosePort();
                return 0;
            }
            phase_ = 1;
            startMachine();
            return 0;
        case Device::Tacx:
            if (HLDXTestConnection() != 0) return 0;
            phase_ = 1;
            startMachine();
            return 0;
        case Device::Powerjog:
            if (reply_.empty() || reply_.back() != '\r' || !replyHas(reply_, "#KPI")) return 0;
            // The rider is in the interactive program: the console shows its arrows.
            powerjogSend("#DARROWS 111\r");
            sleepMs(200);
            // Phase 1 starts only after the console takes the arrow command; a refusal ends the
            // selection with 102.
            if (PowerjogCheckReply(true) != 0) return kFormFailed;
            phase_ = 1;
            return 0;
        case Device::Other: return 0;
    }
    return 0;
}

CourseSelection::Key CourseSelection::takeKey() {
    if (device_ == Device::Powerjog) return powerjogKey(reply_);
    const uint8_t button = HLDXGetButton(0);
    // Clears the button once it is read, otherwise one press could move the list on every tick.
    HLDXSetButton(0, 0);
    // The value is compared whole, so a combination such as 4 + 8 = 12 counts as no key.
    switch (button) {
        case 1: return Key::Cancel;
        case 8: return Key::Previous;
        case 16: return Key::Next;
        case 4: return Key::Select;
        default: return Key::None;
    }
}

int CourseSelection::accept() {
    switch (device_) {
        // The polling loop that look() started uses the port, so it is stopped and the port closed
        // before the connection is tested once more.
        case Device::Tacx: stopPollingLoop(); return HLDXTestConnection() == 0 ? kFormOk : kFormFailed;
        case Device::Axiom: sleepMs(500); return kFormOk;
        case Device::Powerjog:
            powerjogSend("#DARROWS 000\r");
            sleepMs(200);
            return PowerjogCheckReply(true) == 0 ? kFormOk : kFormFailed;
        case Device::Other: return kFormOk;
    }
    return kFormOk;
}

void CourseSelection::cancel() {
    // The Powerjog is left out because look() starts no polling loop for it.
    if (device_ == Device::Axiom || device_ == Device::Tacx) stopPollingLoop();
}

std::string CourseSelection::instructions() const {
    if (phase_ == 0) {
        switch (device_) {
            case Device::Axiom: return "Looking for PowerTrain on COM " + std::to_string(g_ComStuff.nComPort) + " ...";
            case Device::Tacx: return "Looking for Tacx on USB port...";
            default: return "Please select 'Powerjog Interactive' on the treadmill control consol and press 'Select'";
        }
    }
    switch (device_) {
        case Device::Axiom:
            return "Use the '+' and '-' keys to select a course.  When you have made your selection, press the Enter "
                   "key.";
        case Device::Tacx:
            return "Use the Up and Down Arrow keys to select a course.  When you have made your selection, press the "
                   "Enter key.";
        default:
            return "Use the Left and Right Arrow keys to select a course.  When you have made your selection, press "
                   "the Up Arrow.";
    }
}

CourseSelection& courseSelection() {
    static CourseSelection selection;
    return selection;
}

void resetConsolePhase() { courseSelection().begin(); }

int SelectCourseOnConsole() {
    CourseForm form(courseSelection());
    return showConsoleForm(form, PowerjogSelectCourseForm);
}

int SelectCourseOnConsoleNoDialog() {
    CourseSelection& selection = courseSelection();
    // begin() runs here only while the device is unknown; later calls must keep the phase already
    // reached, as each makes just one step. A code that deviceOf() does not list stays Other and
    // gets 99 each time.
    if (selection.device() == CourseSelection::Device::Other) selection.begin();
    if (!selection.readInput()) return ERGOLINK_CONSOLE_WAIT;
    if (selection.phase() == 0) {
        if (selection.look() != 0) return kFormFailed;
        // Even when look() has just reached phase 1 this call reports 99, so accept() comes with
        // the next call at the earliest.
        return ERGOLINK_CONSOLE_WAIT;
    }
    return selection.accept();
}

}  // namespace ergolink
