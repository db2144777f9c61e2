/*
 * Turns a script text into steps and plays them against the live menus. MenuScript is driven from
 * two sides: MenuStep, run once a menu frame, walks through the steps, while RideTick, run from a
 * timer, posts the rider's keys and counts the ended rides that a wait-ride step looks for.
 * ScriptedRun ties this to the program: it reads and parses the file, supplies the callbacks and
 * owns the window whose timer calls RideTick. Both sides share the ride settings, which MenuStep
 * writes and RideTick reads.
 */
#include "mainapp/src/menu_frame/menu_script.h"

#include "mainapp/src/main_program.h"
#include "mainapp/src/menu_frame/program_menus.h"
#include "mainapp/src/online/online_session_manager.h"
#include "mainapp/src/settings/request_dispatcher.h"
#include "platform/window/dialog_script.h"
#include "platform/window/message_box.h"
#include "platform/window/messages.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_api.h"
#include "platform/window/window_system.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mv2::mainapp {

namespace {

// Strips '\r' too, so a file with CRLF line ends parses like any other. The early return is needed
// because substr would throw if it were given npos as its start.
std::string trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The longest ride a script may ask for, and the fastest rider.
constexpr uint32_t kMaxRideSeconds = 24 * 3600;
constexpr int kMaxMph = 100;
// The longest wait, and the most riders a staging room holds.
constexpr uint32_t kMaxWaitSeconds = 3600;
constexpr int kMaxRiders = 32;

// A search that ends at once (no browser) is not asked again more often than this.
constexpr uint32_t kSearchAgainMs = 1000;
constexpr const char* kRefreshServers = "<requestAction id=\"refreshServerList\"/>";

}  // namespace

std::optional<std::vector<MenuScript::Step>> MenuScript::Parse(const std::string& text, std::string& error) {
    std::vector<Step> steps;
    std::istringstream in(text);
    std::string raw;
    // Counts each line read, blank and comment lines included, so the number in an error matches
    // the line in the file.
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        Step step;
        step.line = number;
        std::istringstream words(line);
        std::string word, extra;
        words >> word;
        // A message line is kept whole, because splitting it into words would break attributes
        // that hold spaces. Its XML is not checked here.
        if (line[0] == '<') {
            step.message = line;
        } else if (word == "answer" && words >> word && (word == "yes" || word == "no") && !(words >> extra)) {
            step.kind = Step::Kind::Answer;
            step.yes = word == "yes";
        } else if (word == "ride" && words >> step.rideSeconds >> step.rideMph && !(words >> extra) &&
                   step.rideSeconds <= kMaxRideSeconds && step.rideMph >= 0 && step.rideMph <= kMaxMph) {
            // The limit of 86400 s keeps the later product in milliseconds, 86,400,000, within 32
            // bits. Zero seconds is accepted and ends the ride on its first tick.
            step.kind = Step::Kind::Ride;
        } else if (word == "wait-ride" && !(words >> extra)) {
            step.kind = Step::Kind::WaitRide;
        } else if (word == "wait-riders" && words >> step.riders >> step.waitSeconds && !(words >> extra) &&
                   step.riders >= 1 && step.riders <= kMaxRiders && step.waitSeconds >= 1 &&
                   step.waitSeconds <= kMaxWaitSeconds) {
            step.kind = Step::Kind::WaitRiders;
        } else if (word == "wait-server" && words >> step.waitSeconds && !(words >> extra) && step.waitSeconds >= 1 &&
                   step.waitSeconds <= kMaxWaitSeconds) {
            step.kind = Step::Kind::WaitServer;
        } else {
            // One bad line refuses the whole text and drops the steps gathered so far, so a script
            // never starts half read.
            error = "line " + std::to_string(number) + " is not a step: " + line;
            return std::nullopt;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

MenuScript::MenuScript(Setup setup, std::vector<Step> steps) : s_(std::move(setup)), steps_(std::move(steps)) {}

// Message steps, the end of a wait-ride and the repeated server search depend on this; answer and
// ride steps run without it.
bool MenuScript::menusIdle() const {
    const ProgramState& state = *s_.state;
    return state.MenusActive && !state.RideActive && !state.MenuStartPending && !state.AfterRidePending &&
           state.QueuedUIEvent == rsNOEVENT;
}

// Runs steps until one has to wait. A waiting step returns without moving next_, so the next pass
// tries it again. Steps that need no wait go through in one pass: "answer yes", "ride 600 20" and
// a message all run in the same frame if the menus are idle.
void MenuScript::MenuStep() {
    while (!finished()) {
        const Step& step = steps_[next_];
        switch (step.kind) {
            case Step::Kind::Answer:
                // Questions come at any time, the first on the first menu frame.
                s_.answer(step.yes);
                break;
            case Step::Kind::Ride:
                // Kept for all later rides until another ride step replaces them. With no ride
                // step both are 0, so a ride gets no speed keys and Escape on its first tick.
                rideSeconds_ = step.rideSeconds;
                rideMph_ = step.rideMph;
                break;
            case Step::Kind::WaitRide:
                // Compares counts, so a ride that ended before this step was reached still meets
                // it. One step uses up all rides ended so far: with ridesEnded_ at 2 the next
                // wait-ride needs a third.
                if (ridesEnded_ <= ridesWaitedFor_ || !menusIdle()) return;
                ridesWaitedFor_ = ridesEnded_;
                break;
            case Step::Kind::WaitRiders:
            case Step::Kind::WaitServer:
                // Also false when the wait has just failed the script; next_ then stands at the
                // end and later passes do nothing.
                if (!waitOver(step)) return;
                break;
            case Step::Kind::Message:
                // One message a frame: the one before may have queued an event.
                if (!menusIdle()) return;
                // Moved on before the dispatch, so a pass that came in during the call could not
                // send the same message twice.
                ++next_;
                s_.dispatcher->DispatchFlashMessage(step.message);
                return;
        }
        ++next_;
    }
}

bool MenuScript::waitOver(const Step& step) {
    const uint32_t now = s_.clock->milliseconds();
    // The first pass on a wait step starts its clock. waiting_ begins as SIZE_MAX, which matches
    // no step, so a wait at index 0 is started as well.
    if (waiting_ != next_) {
        waiting_ = next_;
        waitStartMs_ = now;
        // Lets the first repeat search go out at once. The unsigned arithmetic holds near zero: at
        // now = 400 the stamp wraps, yet now - lastSearchMs_ is still 1000.
        lastSearchMs_ = now - kSearchAgainMs;
    }
    const bool riders = step.kind == Step::Kind::WaitRiders;
    const int found = riders ? s_.stagingRiders() : s_.listedServers();
    // Tested before the time limit, so a wait that is met on the very pass its time runs out still
    // succeeds. For a server wait one host is enough.
    if (found >= (riders ? step.riders : 1)) return true;
    if (now - waitStartMs_ >= step.waitSeconds * 1000u) {
        const std::string seconds = std::to_string(step.waitSeconds) + " s";
        failWith(step, riders ? "the staging room listed " + std::to_string(found) + " of " +
                                    std::to_string(step.riders) + " riders after " + seconds
                              : "no race host was found in " + seconds);
        return false;
    }
    // A rider who finds no host searches again.
    if (!riders && s_.searchEnded() && menusIdle() && now - lastSearchMs_ >= kSearchAgainMs) {
        // Stamped at each request, so a search that ends at once is repeated no more than once in
        // kSearchAgainMs rather than every frame.
        lastSearchMs_ = now;
        s_.dispatcher->DispatchFlashMessage(kRefreshServers);
    }
    return false;
}

// Moving next_ to the end also makes finished() true, so only failed() tells a failed script from
// one that ran through.
void MenuScript::failWith(const Step& step, const std::string& why) {
    failed_ = true;
    next_ = steps_.size();
    s_.fail("line " + std::to_string(step.line) + ": " + why);
}

// Finds a ride's start and end by comparing RideActive with riding_, which holds what the last
// tick saw. Only the change from riding to not riding counts as an ended ride; further ticks
// between rides add nothing.
void MenuScript::RideTick() {
    const ProgramState& state = *s_.state;
    if (!state.RideActive) {
        if (riding_) ++ridesEnded_;
        riding_ = false;
        return;
    }
    const uint32_t now = s_.clock->milliseconds();
    if (!riding_) {
        riding_ = true;
        escapeSent_ = false;
        keysSent_ = 0;
        rideStartMs_ = now;
    }
    // One key a tick until the target is reached or passed: for 23 mph, keys go out at 0, 5, 10,
    // 15 and 20, five in all, which asks for 25.
    if (keysSent_ * kMphPerKey < rideMph_) {
        s_.postKey(mv2::window::WM_KEYDOWN, mv2::window::VK_PRIOR);
        ++keysSent_;
    }
    // The ride may stay active for some ticks after the key is posted; escapeSent_ keeps Escape
    // from being sent again.
    if (!escapeSent_ && now - rideStartMs_ >= rideSeconds_ * 1000u) {
        s_.postKey(mv2::window::WM_KEYUP, mv2::window::VK_ESCAPE);
        escapeSent_ = true;
    }
}

}  // namespace mv2::mainapp

namespace mv2::mainapp {

namespace {
constexpr const char* kDriverClass = "MV2KTMenuScript";
constexpr uintptr_t kDriverTimer = 1;
ScriptedRun* running = nullptr;  // the timer's procedure finds it; one per process

// Nothing only when the file does not open. An empty file gives an empty text, which parses to no
// steps and a script that is finished from the start.
std::optional<std::string> readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

// The callbacks hold program, menus and windows by reference, so all three must outlive the
// returned run. The file is read and parsed before any window is made.
std::unique_ptr<ScriptedRun> ScriptedRun::Start(const std::filesystem::path& file, MainProgram& program,
                                                ProgramMenus& menus, mv2::window::WindowSystem& windows,
                                                std::string& error) {
    using namespace mv2::window;
    if (running) {
        error = "a script runs already";
        return nullptr;
    }
    const std::optional<std::string> text = readText(file);
    if (!text) {
        error = file.string() + " cannot be read";
        return nullptr;
    }
    std::optional<std::vector<MenuScript::Step>> steps = MenuScript::Parse(*text, error);
    if (!steps) {
        error = file.string() + ": " + error;
        return nullptr;
    }
    MenuScript::Setup s;
    s.state = &program.state();
    s.dispatcher = &menus.dispatcher;
    s.clock = &SystemClock::Instance();
    s.answer = [&windows](bool yes) { windows.script().push(ScriptedReply::button(yes ? IDYES : IDNO)); };
    s.postKey = [&program](UINT message, int key) {
        // As a keyboard sends them: a first press, and a release after it.
        const LPARAM flags = message == WM_KEYUP ? static_cast<LPARAM>(0xC0000001u) : 1;
        if (HWND window = program.GetMainWindow()) postMessage(window, message, static_cast<WPARAM>(key), flags);
    };
    s.stagingRiders = [&menus] {
        const mp::MV2PlayerRecord* players = menus.join.players();
        // A slot is taken when its address is not zero. All slots are looked at, so gaps between
        // riders do not matter.
        return static_cast<int>(std::count_if(players, players + mp::kMaxSlots,
                                              [](const mp::MV2PlayerRecord& p) { return p.address != 0; }));
    };
    s.listedServers = [] {
        const OnlineSessionManager* online = OnlineSessionManager::Peek();
        return online ? static_cast<int>(online->servers().size()) : 0;
    };
    // Without a session manager the answer is no, so waitOver asks for no new search and just lets
    // the time run.
    s.searchEnded = [] {
        const OnlineSessionManager* online = OnlineSessionManager::Peek();
        return online && online->listFinished() != 0;
    };
    s.fail = [](const std::string& why) {
        std::fprintf(stderr, "MV2KTBike: the menu script failed: %s\n", why.c_str());
        // Only posts the quit; the program ends when its message loop takes it, after this call
        // has returned.
        postQuitMessage(kFailedExitCode);
    };
    std::unique_ptr<ScriptedRun> run(new ScriptedRun(std::move(s), std::move(*steps)));
    registerClass({kDriverClass, TimerProc, 0});
    CreateWindowParams params;
    params.className = kDriverClass;
    params.title = kDriverClass;
    run->window_ = createWindow(params);
    // On failure the run is destroyed on return, and its destructor removes the window if that was
    // made.
    if (!run->window_ || !setTimer(run->window_, kDriverTimer, kTickMs)) {
        error = "the script's timer cannot be made";
        return nullptr;
    }
    // Set last, so a failed start leaves it null and a later Start is not refused.
    running = run.get();
    return run;
}

ScriptedRun::~ScriptedRun() {
    if (window_) destroyWindow(window_);
    if (running == this) running = nullptr;
}

// A static procedure has no object of its own, hence the lookup through running; a tick with no
// run in place goes to the default handling.
mv2::window::LRESULT ScriptedRun::TimerProc(mv2::window::HWND hwnd, mv2::window::UINT message,
                                            mv2::window::WPARAM wParam, mv2::window::LPARAM lParam) {
    if (message == mv2::window::WM_TIMER && wParam == kDriverTimer && running) {
        running->script_.RideTick();
        return 0;
    }
    return mv2::window::defWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace mv2::mainapp
