/*
 * Runs the status window of a dedicated server: one list row per player slot, the running time,
 * the number of joins and either a load bar or the scheduled start time. Create makes the dialog
 * and Handle routes its messages; OnInitDialog fills the controls, records the smallest sizes and
 * starts the timer. Each timer pass lets the online session work, takes the engine's state
 * changes, refreshes the player records and sets the timer again. UpdatePlayerList compares those
 * records with the times kept per slot to tell who joined or left. OnClose and OnCancel share
 * ended_, so only one of them runs, once.
 */
#include "mainapp/src/server/server_form.h"

#include "mainapp/src/server/race_files.h"
#include "platform/window/window_api.h"

#include <cstdio>

namespace mv2::mainapp {

using namespace mv2::window;

namespace {

using K = ControlKind;
namespace cs = control_style;
using S = MV2KTServerForm;

constexpr const char* kStoppedOK = "stopped OK";
constexpr const char* kDropped = "DROPPED!";

// The hours are not wrapped: 3725000 ms are 3725 s and give "1:02:05".
std::string HoursMinutesSeconds(uint32_t ms) {
    const long s = static_cast<long>(ms / 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// The picker's time of a start in minutes after midnight: "01:30 PM".
std::string PickerText(int minutes) {
    // Hours 0 and 12 both show as 12: 810 minutes are 13:30 and give "01:30 PM", 0 gives "12:00
    // AM".
    const int hours = minutes / 60 % 24, m = minutes % 60;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d %s", hours % 12 == 0 ? 12 : hours % 12, m, hours < 12 ? "AM" : "PM");
    return text;
}

}  // namespace

// The load bar and the start-time controls overlap at the top right, so the latter begin hidden
// and OnInitDialog shows one or the other.
DialogTemplate MV2KTServerForm::Resource() {
    return {kResource,
            "",
            480,
            260,
            "MS Shell Dlg",
            8,
            {
                {K::Static, -1, "Port:", 7, 7, 20, 8, 0},
                {K::Static, IDC_PORT, "", 30, 7, 40, 8, 0},
                {K::Static, -1, "Course:", 80, 7, 28, 8, 0},
                {K::Static, IDC_COURSE, "", 110, 7, 200, 8, 0},
                {K::ProgressBar, IDC_PUMP_LOAD, "", 370, 5, 103, 12, 0},
                {K::Static, IDC_START_LABEL, "Start Time:", 330, 7, 40, 8, cs::Hidden},
                {K::Edit, IDC_START_PICKER, "", 373, 4, 100, 14, cs::Hidden | cs::ReadOnly},
                {K::ListView, IDC_RIDERS, "", 7, 22, 466, 196, 0},
                {K::Edit, IDC_STARTED_ON, "", 7, 222, 200, 14, cs::ReadOnly},
                {K::Edit, IDC_JOINS, "", 210, 222, 80, 14, cs::ReadOnly},
                {K::Edit, IDC_RUNNING, "", 293, 222, 130, 14, cs::ReadOnly},
                {K::Button, IDCANCEL, "&Stop Server", 423, 240, 50, 14, 0},
            }};
}

// The engine pointer is dereferenced here and must not be null; the clock may be.
MV2KTServerForm::MV2KTServerForm(Setup setup)
    : setup_(std::move(setup)),
      engine_(*setup_.window.engine),
      clock_(setup_.window.clock ? setup_.window.clock : &SystemClock::Instance()) {}

MV2KTServerForm::~MV2KTServerForm() {
    // The program may have destroyed the window, and the dialog with it, already.
    if (Dialog* d = Dialog::fromWindow(hwnd_)) d->destroy();
}

bool MV2KTServerForm::Create(HWND owner) {
    // The callback holds this object's address, which is why the destructor destroys a dialog that
    // still exists.
    dialog_ = Dialog::createModeless(Resource(), owner,
                                     [this](Dialog& d, UINT m, WPARAM w, LPARAM l) { return Handle(d, m, w, l); });
    hwnd_ = dialog_ ? dialog_->hwnd() : nullptr;
    return dialog_ != nullptr;
}

std::tm MV2KTServerForm::LocalTime() const {
    if (setup_.localTime) return setup_.localTime();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

bool MV2KTServerForm::Handle(Dialog& d, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stored with every message, so the handlers can use dialog_ even when one arrives before
    // Create has stored it.
    dialog_ = &d;
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(); return true;
        case WM_TIMER:
            // Timers with another id are left unhandled.
            if (wParam != kTimer) return false;
            OnTimer();
            return true;
        case WM_SIZING: OnSizing(*reinterpret_cast<Rect*>(lParam)); return true;
        case WM_SIZE: OnSize(loWord(static_cast<WPARAM>(lParam)), hiWord(static_cast<WPARAM>(lParam))); return true;
        case WM_NOTIFY: return wParam == IDC_RIDERS;  // row changes need nothing
        // Closing the window only asks the program to quit, while the Stop Server button below
        // goes to OnCancel, which also shuts down the online side and ends the multiplayer
        // session.
        case WM_CLOSE: OnClose(); return true;
        case WM_COMMAND:
            if (loWord(wParam) == IDCANCEL && hiWord(wParam) == BN_CLICKED) {
                OnCancel();
                return true;
            }
            return false;
        default: return false;
    }
}

void MV2KTServerForm::OnInitDialog() {
    Dialog& d = *dialog_;
    const _GlobalDataStruct& g = *setup_.window.settings;
    const struct {
        const char* title;
        int width;
    } columns[] = {{"Player", 44},     {"Name", 180}, {"Latency", 68}, {"Total Dist.", 76},
                   {"from Start", 76}, {"Speed", 68}, {"Elapsed", 60}};
    for (const auto& c : columns) d.addColumn(IDC_RIDERS, c.title, c.width);
    // Row i stands for slot i throughout, with the number shown being i + 1; UpdatePlayerList
    // relies on this and on the column order above.
    for (int i = 0; i < mv2::mp::kMaxSlots; ++i) d.addString(IDC_RIDERS, std::to_string(i + 1));

    const std::tm now = LocalTime();
    char started[128];
    std::strftime(started, sizeof started, "Started On: %A, %B %d, %Y", &now);
    d.setItemText(IDC_STARTED_ON, started);
    d.setItemText(IDC_JOINS, "# of Joins: 0");
    d.setItemText(IDC_RUNNING, "Elapsed Running Time: 0000:00:00");
    d.setItemText(IDC_PORT, std::to_string(g.GSHostPort));
    const std::string course = setup_.courseName + (g.GSVoice == 1 ? " (VOIP enabled)" : "");
    d.setItemText(IDC_COURSE, course);
    d.setCaption(course);
    d.setProgressRange(IDC_PUMP_LOAD, 0, 100);
    // A start time of 0 means that no start is scheduled.
    const bool scheduled = g.GSServerStartTime != 0;
    d.showItem(IDC_PUMP_LOAD, !scheduled);
    d.showItem(IDC_START_LABEL, scheduled);
    d.showItem(IDC_START_PICKER, scheduled);
    if (scheduled) d.setItemText(IDC_START_PICKER, PickerText(g.GSServerStartTime));

    // Both sizes are kept because OnSizing works with the whole window and OnSize with the client
    // area; their difference is the frame.
    Rect client, window;
    getClientRect(d.hwnd(), client);
    getWindowRect(d.hwnd(), window);
    minClientWidth_ = client.width();
    minClientHeight_ = client.height();
    minWindowWidth_ = window.width();
    minWindowHeight_ = window.height();
    setTimer(d.hwnd(), kTimer, 50);
}

void MV2KTServerForm::OnTimer() {
    Dialog& d = *dialog_;
    // The timer is stopped during the pass and set again at the end, so passes do not overlap
    // however long one takes.
    killTimer(d.hwnd(), kTimer);
    if (setup_.window.onlineUpdate) setup_.window.onlineUpdate();
    const uint32_t now = Now();
    // The running time counts from the first pass, not from the creation of the window.
    if (!started_) {
        started_ = true;
        runningStart_ = lastTextUpdate_ = now;
    }
    bool textUpdated = false;
    // The unsigned difference stays right when the millisecond counter wraps around.
    if (now - lastTextUpdate_ > kElapsedTextMs) {
        d.setItemText(IDC_RUNNING, "Elapsed Running Time: " + HoursMinutesSeconds(now - runningStart_));
        lastTextUpdate_ = now;
        textUpdated = true;
    }
    bool assigned = false, listChanged = false, courseData = false, refused = false, hostLost = false, launched = false;
    engine_.MPGetStateChanges(&assigned, &listChanged, &courseData, &refused, &hostLost, &launched, &pumpTime_);
    // The bits are collected across passes, since the rows may be updated only later;
    // UpdatePlayerList clears a slot's bit once it has used it.
    if (engine_.HostTakeDroppedSlots) dropped_ |= engine_.HostTakeDroppedSlots();
    const bool scheduled = setup_.window.settings->GSServerStartTime != 0;
    if (refused) {
        // The connection attempt failed: the server ends.
        if (setup_.window.quit) setup_.window.quit();
        // Returning here leaves the timer off, so no further pass follows.
        return;
    }
    // A newly assigned slot refreshes the rows at once; otherwise they are rewritten only along
    // with the running time, although a changed list is fetched immediately.
    if (assigned) {
        engine_.MPGetNewPlayerList(players_.data());
        UpdatePlayerList(now);
    } else if (scheduled && courseData) {
        mv2::mp::MV2SessionData session{};
        engine_.MPGetNewCourseData(&session);
        // Once the launch state is 1, the load bar takes the place of the scheduled start time.
        if (session.launchState == 1) {
            d.showItem(IDC_PUMP_LOAD, true);
            d.showItem(IDC_START_PICKER, false);
            d.showItem(IDC_START_LABEL, false);
        }
    } else {
        if (listChanged) engine_.MPGetNewPlayerList(players_.data());
        if (textUpdated) UpdatePlayerList(now);
    }
    // The bar's range is 0 to 100, so a pumpTime_ of 10 reaches its end.
    d.setProgressPosition(IDC_PUMP_LOAD, pumpTime_ * 10);
    setTimer(d.hwnd(), kTimer, 20);
}

void MV2KTServerForm::UpdatePlayerList(uint32_t now) {
    Dialog& d = *dialog_;
    int riders = 0;
    for (int i = 0; i < mv2::mp::kMaxSlots; ++i) {
        const mv2::mp::MV2PlayerRecord& r = players_[i];
        // A slot is occupied only when it has both a port and a name.
        if (r.port != 0 && r.name[0] != '\0') {
            ++riders;
            lastSeen_[i] = now;
            // Zero marks a slot with no rider present, so the first pass that sees a rider fixes
            // the start of the elapsed time.
            if (firstSeen_[i] == 0) firstSeen_[i] = now;
            // An old drop must not be blamed on the rider who holds the slot now.
            dropped_ &= ~(1u << i);
            d.setCell(IDC_RIDERS, i, 1, r.name);
            d.setCell(IDC_RIDERS, i, 2, std::to_string(r.ping));
            d.setCell(IDC_RIDERS, i, 3, MilesText(r.rideDistance));
            d.setCell(IDC_RIDERS, i, 4, MilesText(r.lapDistance));
            d.setCell(IDC_RIDERS, i, 5, SpeedText(r.speed));
            d.setCell(IDC_RIDERS, i, 6, HoursMinutesSeconds(lastSeen_[i] - firstSeen_[i]));
        } else if (!d.cell(IDC_RIDERS, i, 1).empty() && firstSeen_[i] != 0) {
            const std::string shown = d.cell(IDC_RIDERS, i, 2);
            if (shown != kDropped && shown != kStoppedOK) {
                const bool dropped = dropped_ & (1u << i);
                dropped_ &= ~(1u << i);
                const std::tm t = LocalTime();
                char on[32], at[32];
                std::snprintf(on, sizeof on, "on: %d-%d", t.tm_mon + 1, t.tm_mday);
                std::snprintf(at, sizeof at, "on: %02d:%02d", t.tm_hour % 12, t.tm_min);
                d.setCell(IDC_RIDERS, i, 2, dropped ? kDropped : kStoppedOK);
                d.setCell(IDC_RIDERS, i, 5, dropped ? kDropped : kStoppedOK);
                d.setCell(IDC_RIDERS, i, 3, on);
                d.setCell(IDC_RIDERS, i, 4, at);
            }
            // Clearing the times makes the departure count once and lets a later rider in this
            // slot start again from zero.
            firstSeen_[i] = lastSeen_[i] = 0;
        }
    }
    // Joins are counted by the net rise since the last update: going from 3 riders to 5 adds 2,
    // and a fall adds nothing.
    if (riders > lastRiderCount_) {
        joinCount_ += riders - lastRiderCount_;
        d.setItemText(IDC_JOINS, "# of Joins: " + std::to_string(joinCount_));
    }
    lastRiderCount_ = riders;
}

// Writing the current rectangle into the proposed one refuses the change; one dimension below its
// minimum is enough to refuse both.
void MV2KTServerForm::OnSizing(Rect& proposed) {
    if (proposed.width() >= minWindowWidth_ && proposed.height() >= minWindowHeight_) return;
    // Smaller than at the start: the window keeps its size.
    getWindowRect(dialog_->hwnd(), proposed);
}

// Takes client sizes, while setWindowPos wants window sizes, so the frame is added. With minimums
// of 700 for the client and 716 for the window, a client width of 800 asks for 816. The controls
// are laid out only when both dimensions are large enough.
void MV2KTServerForm::OnSize(int cx, int cy) {
    Dialog& d = *dialog_;
    const HWND w = d.hwnd();
    const UINT keep = SWP_NOMOVE | SWP_NOZORDER;
    if (cx < minClientWidth_) {
        if (cy < minClientHeight_)
            setWindowPos(w, nullptr, 0, 0, minWindowWidth_, minWindowHeight_, keep);
        else
            setWindowPos(w, nullptr, 0, 0, minWindowWidth_, cy + minWindowHeight_ - minClientHeight_, keep);
        return;
    }
    if (cy < minClientHeight_) {
        setWindowPos(w, nullptr, 0, 0, minWindowWidth_ + cx - minClientWidth_, minWindowHeight_, keep);
        return;
    }
    // Moves a control to the bottom edge at its own height; a negative right keeps its right edge.
    auto toBottom = [&](int id, int right) {
        Rect r = d.itemRect(id);
        const int h = r.height();
        d.moveItem(id, {r.left, cy - h, right < 0 ? r.right : right, cy});
    };
    toBottom(IDC_STARTED_ON, -1);
    toBottom(IDC_JOINS, -1);
    toBottom(IDC_RUNNING, cx - 1);
    const Rect list = d.itemRect(IDC_RIDERS);
    // The bottom row has to be moved first, because the list ends 2 above its new top.
    d.moveItem(IDC_RIDERS, {list.left, list.top, cx - 2, d.itemRect(IDC_STARTED_ON).top - 2});
    for (int id : {int(IDC_PUMP_LOAD), int(IDC_START_LABEL), int(IDC_START_PICKER)}) {
        const Rect r = d.itemRect(id);
        d.moveItem(id, {cx - 2 - r.width(), r.top, cx - 2, r.bottom});
    }
}

void MV2KTServerForm::OnClose() {
    if (ended_) return;
    // Set before anything else, so a second close message arriving during the shutdown does
    // nothing.
    ended_ = true;
    killTimer(dialog_->hwnd(), kTimer);
    if (setup_.window.quit) setup_.window.quit();
    dialog_->endDialog(IDCANCEL);
}

void MV2KTServerForm::OnCancel() {
    if (ended_) return;
    ended_ = true;
    // The timer stops before the session ends, so no pass asks the engine for state changes after
    // MPEnd.
    killTimer(dialog_->hwnd(), kTimer);
    if (setup_.window.quit) setup_.window.quit();
    if (setup_.window.onlineShutdown) setup_.window.onlineShutdown();
    engine_.MPEnd();
    dialog_->endDialog(IDCANCEL);
}

}  // namespace mv2::mainapp
