/*
 * Runs the LAN server's administrator window: it passes button presses and timer ticks to LanRace
 * and the engine, and copies the results back into the controls. The race timer is the heartbeat;
 * each tick pumps the session, updates the race and redraws what changed. Starting a course or
 * restarting first reads the edits into LanRace, then loads the best times, and then sends the
 * session parameters ahead of the command itself. LanRace reads the fields through a callback, so
 * the dialog and the race object have to live side by side until OnClose takes them down.
 */
#include "mainapp/src/server/lan_server_form.h"

#include "engine/core/app/MV2_Engine.h"
#include "mainapp/src/server/change_player_dialog.h"
#include "mainapp/src/server/race_files.h"
#include "platform/ini/ini.h"
#include "platform/window/window_api.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace mv2::mainapp {

namespace fs = std::filesystem;
using namespace mv2::window;

namespace {

using K = ControlKind;
namespace cs = control_style;
using F = MV2KTLANServerForm;

// Two decimals, as the number edits show them: 1.5 becomes "1.50".
std::string Hundredths(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%0.02f", static_cast<double>(value));
    return text;
}

// The section and key prefix of the build sport in Courses.txt.
struct CourseSection {
    const char* section;
    const char* prefix;
};
// Any sport other than 0 and 1 gets the row courses.
CourseSection CourseSectionOf(int sport) {
    switch (sport) {
        case 0: return {"Bike Courses", "BK"};
        case 1: return {"Run Courses", "RN"};
        default: return {"Row Courses", "RW"};
    }
}

// First index is the ghost (0 female, 1 male), second the texture (0 rider, 1 bike). BrowseTexture
// uses the TextureKind value as the second index, so the enum's order and this table must agree.
constexpr int kTextureEdits[2][2] = {{F::IDC_FEMALE_RIDER_TEX, F::IDC_FEMALE_BIKE_TEX},
                                     {F::IDC_MALE_RIDER_TEX, F::IDC_MALE_BIKE_TEX}};

}  // namespace

// Each entry gives kind, id, text, x, y, width, height and style. The start button begins disabled
// because the window opens with the current course selected, and that course can be restarted but
// not started. The Exit button ends at 563 + 50 = 613, in line with the participant list's right
// edge at 7 + 606.
DialogTemplate MV2KTLANServerForm::Resource() {
    return {kResource,
            kCaption,
            620,
            330,
            "MS Shell Dlg",
            8,
            {
                {K::GroupBox, -1, "Course", 7, 4, 200, 150, 0},
                {K::ListBox, IDC_COURSES, "", 12, 14, 190, 90, cs::Notify},
                {K::Button, IDC_START_COURSE, "Start Selected Course", 12, 108, 100, 14, cs::Disabled},
                {K::Static, -1, "at:", 118, 111, 12, 8, 0},
                {K::Edit, IDC_START_AT, "", 132, 108, 40, 14, 0},
                {K::Button, IDC_RESTART, "Restart", 12, 126, 100, 14, 0},
                {K::Static, -1, "at:", 118, 129, 12, 8, 0},
                {K::Edit, IDC_RESTART_AT, "", 132, 126, 40, 14, 0},
                {K::Static, -1, "Race Distance:", 212, 14, 56, 8, 0},
                {K::Edit, IDC_RACE_DISTANCE, "", 270, 11, 40, 14, 0},
                {K::GroupBox, -1, "Best Times", 212, 30, 401, 124, 0},
                {K::RadioButton, IDC_TODAY, "Today", 218, 42, 40, 10, 0},
                {K::RadioButton, IDC_ALL_DAYS, "All Days", 262, 42, 44, 10, 0},
                {K::Button, IDC_REFRESH_BEST, "Refresh Best Times", 312, 40, 80, 14, 0},
                {K::Static, -1, "Use Ghost", 218, 58, 40, 8, 0},
                {K::CheckBox, IDC_FEMALE_GHOST, "", 218, 70, 10, 10, 0},
                {K::CheckBox, IDC_MALE_GHOST, "", 218, 110, 10, 10, 0},
                {K::Static, -1, "Fastest Female:", 232, 70, 56, 8, 0},
                {K::Static, IDC_FASTEST_FEMALE, "", 290, 70, 140, 8, 0},
                {K::Static, IDC_FEMALE_TIME, "", 434, 70, 50, 8, 0},
                {K::Static, IDC_FEMALE_DATE, "", 488, 70, 50, 8, 0},
                {K::Edit, IDC_FEMALE_RIDER_TEX, "", 232, 82, 170, 14, 0},
                {K::Button, IDC_BROWSE_FEMALE_RIDER, "...", 404, 82, 16, 14, 0},
                {K::Edit, IDC_FEMALE_BIKE_TEX, "", 424, 82, 170, 14, 0},
                {K::Button, IDC_BROWSE_FEMALE_BIKE, "...", 596, 82, 16, 14, 0},
                {K::Static, -1, "Fastest Male:", 232, 110, 56, 8, 0},
                {K::Static, IDC_FASTEST_MALE, "", 290, 110, 140, 8, 0},
                {K::Static, IDC_MALE_TIME, "", 434, 110, 50, 8, 0},
                {K::Static, IDC_MALE_DATE, "", 488, 110, 50, 8, 0},
                {K::Edit, IDC_MALE_RIDER_TEX, "", 232, 122, 170, 14, 0},
                {K::Button, IDC_BROWSE_MALE_RIDER, "...", 404, 122, 16, 14, 0},
                {K::Edit, IDC_MALE_BIKE_TEX, "", 424, 122, 170, 14, 0},
                {K::Button, IDC_BROWSE_MALE_BIKE, "...", 596, 122, 16, 14, 0},
                {K::ListView, IDC_PARTICIPANTS, "", 7, 160, 606, 146, 0},
                {K::Button, IDCANCEL, "&Exit", 563, 310, 50, 14, 0},
            }};
}

// The engine is taken from the member, since the parameter has been moved from by then. It must
// not be null; a null clock is replaced by the system clock.
MV2KTLANServerForm::MV2KTLANServerForm(ServerWindowSetup setup)
    : setup_(std::move(setup)),
      engine_(*setup_.engine),
      clock_(setup_.clock ? setup_.clock : &SystemClock::Instance()) {}

// Goes by the window handle rather than dialog_, which would dangle if the dialog were already
// gone.
MV2KTLANServerForm::~MV2KTLANServerForm() {
    // The program may have destroyed the window, and the dialog with it, already.
    if (Dialog* d = Dialog::fromWindow(hwnd_)) d->destroy();
}

// Returns false when no dialog could be made. The callback captures this object, so the form must
// not be moved or destroyed while the dialog can still deliver messages.
bool MV2KTLANServerForm::Create(HWND owner) {
    dialog_ = Dialog::createModeless(Resource(), owner,
                                     [this](Dialog& d, UINT m, WPARAM w, LPARAM l) { return Handle(d, m, w, l); });
    hwnd_ = dialog_ ? dialog_->hwnd() : nullptr;
    return dialog_ != nullptr;
}

bool MV2KTLANServerForm::Handle(Dialog& d, UINT message, WPARAM wParam, LPARAM lParam) {
    // Set on each message, because WM_INITDIALOG can arrive before Create has the pointer, and the
    // handlers work through dialog_.
    dialog_ = &d;
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(); return true;
        case WM_TIMER:
            if (wParam == kRaceTimer) {
                OnTimer();
                return true;
            }
            if (wParam == kRestartTimer) {
                // Timers repeat until killed; this one is meant to fire once for each restart.
                killTimer(d.hwnd(), kRestartTimer);
                SendRestart();
                return true;
            }
            return false;
        case WM_NOTIFY:
            // Here lParam is the notification code itself, not a pointer to a structure.
            if (wParam == IDC_PARTICIPANTS && lParam == NM_DBLCLK) OnDblClkParticipant();
            return true;
        case WM_CLOSE: OnClose(); return true;
        case WM_COMMAND: {
            const int id = loWord(wParam);
            const int code = hiWord(wParam);
            // Handled ahead of the BN_CLICKED test, as a list box sends codes of its own that the
            // test would turn away.
            if (id == IDC_COURSES) {
                if (code == LBN_SELCHANGE) OnSelChangeCourseList();
                return true;
            }
            if (code != BN_CLICKED) return false;
            switch (id) {
                case IDC_START_COURSE: OnStartSelectedCourse(); return true;
                case IDC_RESTART: OnRestart(); return true;
                case IDC_REFRESH_BEST: OnRefreshBestTimes(); return true;
                case IDC_BROWSE_FEMALE_RIDER: BrowseTexture(0, TextureKind::Rider); return true;
                case IDC_BROWSE_FEMALE_BIKE: BrowseTexture(0, TextureKind::Bike); return true;
                case IDC_BROWSE_MALE_RIDER: BrowseTexture(1, TextureKind::Rider); return true;
                case IDC_BROWSE_MALE_BIKE: BrowseTexture(1, TextureKind::Bike); return true;
                case IDCANCEL: OnClose(); return true;
                default: return false;
            }
        }
        default: return false;
    }
}

fs::path MV2KTLANServerForm::GetSessionFolder() const {
    // The sessions live in the data folder of the sport, which belongs to the user.
    char buffer[kMV2PathBufferSize] = "";
    // A result of 0 means the buffer was filled. If the function is absent or fails, the program
    // folder serves as the root.
    fs::path root = engine_.GetDataFolder && engine_.GetDataFolder(buffer, setup_.sport) == 0 ? fs::path(buffer)
                                                                                              : setup_.programFolder;
    // The empty last part gives the path a trailing separator. The path is returned even when the
    // folder cannot be made; the failure is just printed.
    fs::path folder = root / "TrelvanLANSessions" / "row" / "";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) std::fprintf(stderr, "LAN sessions folder %s cannot be made: %s\n", folder.c_str(), ec.message().c_str());
    return folder;
}

// The order matters. The race object comes before the course list, which reads its course index;
// the edits and check boxes are filled before the best times are loaded, because LanRace reads
// them through FormValues; and the timer is started last, when all that a tick touches exists.
void MV2KTLANServerForm::OnInitDialog() {
    Dialog& d = *dialog_;
    _GlobalDataStruct& g = *setup_.settings;
    sessionRoot_ = GetSessionFolder();
    race_ = std::make_unique<LanRace>(engine_, sessionRoot_, [this] { return FormValues(); });
    race_->currentCourseIndex = g.LANServerLastCourseID;
    LoadCourseList();
    const struct {
        const char* title;
        int width;
    } columns[] = {{"Player", 44}, {"Name", 100}, {"Gender", 48},         {"Distance", 76},
                   {"Speed", 68},  {"Time", 75},  {"Rider Texture", 314}, {"Bike Texture", 291}};
    for (const auto& c : columns) d.addColumn(IDC_PARTICIPANTS, c.title, c.width);
    d.setItemText(IDC_START_AT, Hundredths(g.LANServerLastStartAt));
    d.setItemText(IDC_RESTART_AT, Hundredths(g.LANServerLastStartAt));
    d.setItemText(IDC_RACE_DISTANCE, Hundredths(g.LANServerLastRaceDist));
    d.checkButton(IDC_TODAY, true);
    d.checkButton(IDC_FEMALE_GHOST, true);
    d.checkButton(IDC_MALE_GHOST, true);
    d.setItemText(IDC_FEMALE_TIME, "0:00:00.00");
    d.setItemText(IDC_MALE_TIME, "0:00:00.00");
    d.setItemText(IDC_FEMALE_RIDER_TEX, g.LANServerFemaleRiderTex);
    d.setItemText(IDC_FEMALE_BIKE_TEX, g.LANServerFemaleBikeTex);
    d.setItemText(IDC_MALE_RIDER_TEX, g.LANServerMaleRiderTex);
    d.setItemText(IDC_MALE_BIKE_TEX, g.LANServerMaleBikeTex);
    // Needed before CurrentFolder, which builds its path from these two and the course index.
    race_->startAt = g.LANServerLastStartAt;
    race_->raceDistance = g.LANServerLastRaceDist;
    LoadBestTimes(race_->CurrentFolder(), true);
    // Gives the first tick a real starting point, so its time step covers just the wait for the
    // timer.
    lastTickMs_ = Now();
    setTimer(d.hwnd(), kRaceTimer, 50);
}

void MV2KTLANServerForm::LoadCourseList() {
    Dialog& d = *dialog_;
    d.resetContent(IDC_COURSES);
    const CourseSection s = CourseSectionOf(setup_.sport);
    const ini::IniFile courses = ini::IniFile::load(setup_.programFolder / "Courses.txt");
    // Reads numbered keys such as "BK2-001" until one is missing, so a gap in the numbers ends the
    // list. The list position is the number less one, which means course index 0 is key 001.
    for (int n = 1;; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "%s2-%03d", s.prefix, n);
        const std::string name = courses.getString(s.section, key, "not found", 31);
        if (name == "not found") break;
        d.addString(IDC_COURSES, name);
    }
    d.setCurrentSelection(IDC_COURSES, race_->currentCourseIndex);
}

// Allows one of two actions: the current course can be restarted, a different one can be started.
// The matching "at:" edit follows its button.
void MV2KTLANServerForm::OnSelChangeCourseList() {
    Dialog& d = *dialog_;
    const bool current = d.currentSelection(IDC_COURSES) == race_->currentCourseIndex;
    d.enableItem(IDC_RESTART, current);
    d.enableItem(IDC_RESTART_AT, current);
    d.enableItem(IDC_START_COURSE, !current);
    d.enableItem(IDC_START_AT, !current);
}

// Text that does not begin with a number gives 0, and anything after the number is ignored.
float MV2KTLANServerForm::Number(int id) const { return static_cast<float>(std::atof(dialog_->itemText(id).c_str())); }

// LanRace's view of the window, read afresh at each call. Without a dialog it returns the
// defaults: empty texts, with today's performances only.
RaceFormValues MV2KTLANServerForm::FormValues() const {
    RaceFormValues v;
    if (!dialog_) return v;
    for (int ghost = 0; ghost < 2; ++ghost) {
        v.ghostTextures[ghost].rider = dialog_->itemText(kTextureEdits[ghost][0]);
        v.ghostTextures[ghost].bike = dialog_->itemText(kTextureEdits[ghost][1]);
    }
    v.todayOnly = dialog_->isChecked(IDC_TODAY);
    v.restartStartAt = dialog_->itemText(IDC_RESTART_AT);
    v.raceDistance = dialog_->itemText(IDC_RACE_DISTANCE);
    return v;
}

// The search reads a folder and may replace both ghosts on this thread, so the button is off and
// the wait cursor on until it returns.
void MV2KTLANServerForm::LoadBestTimes(const fs::path& folder, bool force) {
    Dialog& d = *dialog_;
    d.enableItem(IDC_REFRESH_BEST, false);
    setCursor(CursorShape::Wait);
    race_->LoadBestTimes(folder, force);
    ShowBestTimes();
    d.enableItem(IDC_REFRESH_BEST, true);
    setCursor(CursorShape::Arrow);
}

void MV2KTLANServerForm::ShowBestTimes() {
    Dialog& d = *dialog_;
    const BestTimesView& b = race_->BestTimes();
    const int times[2] = {IDC_FEMALE_TIME, IDC_MALE_TIME}, fastest[2] = {IDC_FASTEST_FEMALE, IDC_FASTEST_MALE},
              dates[2] = {IDC_FEMALE_DATE, IDC_MALE_DATE};
    for (int ghost = 0; ghost < 2; ++ghost) {
        d.setItemText(times[ghost], b.time[ghost]);
        d.setItemText(fastest[ghost], b.fastest[ghost]);
        d.setItemText(dates[ghost], b.date[ghost]);
    }
}

// Sends what LanRace holds, so callers must set the course, distance and start first. Course 3
// gives a name ending in "CourseID:3", which is also kept in the settings.
void MV2KTLANServerForm::SetHostSessionParams() {
    _GlobalDataStruct& g = *setup_.settings;
    char name[201];
    std::snprintf(name, sizeof name, "MV 2 KT LAN Session for Rowing - CourseID:%d", race_->currentCourseIndex);
    g.GSGameName = name;
    engine_.SetHostSessionParams(name, 18, setup_.sport, race_->currentCourseIndex, -1, race_->raceDistance,
                                 race_->startAt, 0);
}

void MV2KTLANServerForm::OnStartSelectedCourse() {
    Dialog& d = *dialog_;
    setCursor(CursorShape::Wait);
    // No tick may run while the race is half switched over; the timer is set again at the end.
    killTimer(d.hwnd(), kRaceTimer);
    for (int id : {int(IDC_START_COURSE), int(IDC_RESTART), int(IDC_START_AT), int(IDC_RESTART_AT), int(IDC_COURSES)})
        d.enableItem(id, false);
    // Comes before the new start is read, because it resets the ghosts with the old one.
    race_->PrepareNewCourse();
    race_->raceDistance = Number(IDC_RACE_DISTANCE);
    race_->startAt = Number(IDC_START_AT);
    // Keeps the restart edit in step with the start just used. SavePerformanceFiles reads the
    // start from that edit, so a stale value would send the finished rides to another start's
    // folder.
    d.setItemText(IDC_RESTART_AT, Hundredths(race_->startAt));
    // From here CurrentFolder points to the new course; the best times below depend on that.
    race_->currentCourseIndex = d.currentSelection(IDC_COURSES);
    LoadBestTimes(race_->CurrentFolder(), true);
    SetHostSessionParams();
    // The host's queue keeps the order on the wire: the session parameters reach
    // every client before the new course, with no wait on this thread.
    engine_.HostSendRestartNewCourse(race_->currentCourseIndex, race_->startAt);
    SaveServerSettings();
    // The start button and its edit stay off, as the selected course is now the current one.
    // OnSelChangeCourseList turns them on when another is picked.
    for (int id : {int(IDC_RESTART), int(IDC_RESTART_AT), int(IDC_COURSES)}) d.enableItem(id, true);
    setTimer(d.hwnd(), kRaceTimer, 20);
    setCursor(CursorShape::Arrow);
}

void MV2KTLANServerForm::OnRestart() {
    race_->startAt = Number(IDC_RESTART_AT);
    race_->raceDistance = Number(IDC_RACE_DISTANCE);
    // Not forced: a ghost whose best file is still the same keeps its place in the session.
    LoadBestTimes(race_->CurrentFolder(), false);
    SetHostSessionParams();
    // The clients take in the new parameters before the restart; the timer keeps
    // the session running meanwhile.
    setTimer(dialog_->hwnd(), kRestartTimer, kRestartDelayMs);
}

// The second half of OnRestart, run when the delay is over. The command goes out first, then the
// local countdown begins from the present time and not from the button press.
void MV2KTLANServerForm::SendRestart() {
    engine_.HostSendRestart(race_->startAt);
    race_->Restart(Now());
    SaveServerSettings();
}

void MV2KTLANServerForm::OnRefreshBestTimes() {
    race_->startAt = Number(IDC_RESTART_AT);
    race_->raceDistance = Number(IDC_RACE_DISTANCE);
    // Forced, so both ghosts are added again even if their files are unchanged. This also sends
    // out texture paths edited since they were last added.
    LoadBestTimes(race_->CurrentFolder(), true);
}

void MV2KTLANServerForm::SaveServerSettings() {
    Dialog& d = *dialog_;
    _GlobalDataStruct& g = *setup_.settings;
    g.LANServerLastCourseID = race_->currentCourseIndex;
    g.LANServerLastStartAt = race_->startAt;
    g.LANServerLastRaceDist = race_->raceDistance;
    // Cut to the 259 characters a texture path may have: of a 300-character text the last 41 are
    // dropped.
    g.LANServerFemaleRiderTex = d.itemText(IDC_FEMALE_RIDER_TEX).substr(0, 259);
    g.LANServerFemaleBikeTex = d.itemText(IDC_FEMALE_BIKE_TEX).substr(0, 259);
    g.LANServerMaleRiderTex = d.itemText(IDC_MALE_RIDER_TEX).substr(0, 259);
    g.LANServerMaleBikeTex = d.itemText(IDC_MALE_BIKE_TEX).substr(0, 259);
    // A failed write is reported on stderr and the race goes on; the values stay in the settings
    // in memory.
    if (engine_.WriteLANServerSettings && !engine_.WriteLANServerSettings())
        std::fprintf(stderr, "The LAN server's settings could not be written\n");
}

// Cancelling leaves the edit as it was. A chosen path does not reach the clients right away: it
// goes out when the ghost is next added or when a newcomer is told about the ghosts.
void MV2KTLANServerForm::BrowseTexture(int ghost, TextureKind kind) {
    if (auto chosen = ChooseTexture(dialog_->hwnd(), setup_.programFolder, kind))
        dialog_->setItemText(kTextureEdits[ghost][static_cast<int>(kind)], *chosen);
}

void MV2KTLANServerForm::OnDblClkParticipant() {
    Dialog& d = *dialog_;
    const int row = d.currentSelection(IDC_PARTICIPANTS);
    // The row number doubles as the slot number. An empty slot between two participants still has
    // a row, so being within the list is not enough, and the ghosts cannot be edited.
    if (row < 0 || row >= race_->OccupiedCount() || !race_->Occupied(row) || race_->IsGhost(row)) return;
    // The dialog works directly on the race's own record and textures, so these arrays must stay
    // in place until Run returns.
    ChangePlayerSetup change{&engine_, &race_->Players()[row],    &race_->Textures()[row],
                             row,      [this] { PumpSession(); }, setup_.programFolder};
    if (MV2ChangePlayer::Run(d.hwnd(), change) != IDOK) return;
    mv2::mp::MV2PlayerRecord& r = race_->Players()[row];
    SlotTextures& t = race_->Textures()[row];
    char rider[260], bike[260];
    mv2::mp::CopyText(rider, t.rider.c_str());
    mv2::mp::CopyText(bike, t.bike.c_str());
    engine_.HostSendChangePlayer(row, r.gender, 0, r.name, rider, bike, -1);
    // The texture cells are written here because UpdateRace fills them just once, when a
    // participant appears.
    ParticipantRow& shown = race_->Rows()[row];
    shown[1] = r.name;
    shown[2] = r.gender % 2 ? "male" : "female";
    shown[6] = t.rider.empty() ? LanRace::kDefaultTexture : t.rider;
    shown[7] = t.bike.empty() ? LanRace::kDefaultTexture : t.bike;
    ShowRows();
}

// Called from the race timer and from the open change dialog. Changes are added to pending_ rather
// than acted on, so what is reported while the dialog is open waits for the next OnTimer.
void MV2KTLANServerForm::PumpSession() {
    if (setup_.onlineUpdate) setup_.onlineUpdate();
    bool assigned = false, listChanged = false, courseData = false, refused = false, hostLost = false, launched = false;
    int ms = 0;
    engine_.MPGetStateChanges(&assigned, &listChanged, &courseData, &refused, &hostLost, &launched, &ms);
    pending_.assigned |= assigned;
    pending_.listChanged |= listChanged;
    pending_.courseData |= courseData;
    // A connection attempt that failed (flag 4) ends the server.
    pending_.attemptFailed |= refused;
}

// One tick. The timer is stopped on entry and set again at the end, so a slow tick delays the next
// one instead of overlapping it.
void MV2KTLANServerForm::OnTimer() {
    Dialog& d = *dialog_;
    killTimer(d.hwnd(), kRaceTimer);
    PumpSession();
    // Takes the gathered changes and clears them in one step, so each is handled once.
    const auto changes = std::exchange(pending_, {});
    const uint32_t now = Now();
    if (changes.assigned) engine_.MPGetNewPlayerList(race_->Players().data());
    if (changes.attemptFailed) {
        if (setup_.quit) setup_.quit();
        // Leaves with the timer stopped, so no further tick touches the race while the program
        // quits.
        return;
    }
    if (changes.listChanged && !changes.courseData) engine_.MPGetNewPlayerList(race_->Players().data());
    // The player table has been fetched by now, so the rows reflect it. The step is in seconds: 20
    // ms since the last tick gives 0.02. Unsigned subtraction keeps the difference right when the
    // millisecond clock wraps.
    race_->UpdateRace(now, static_cast<float>(now - lastTickMs_) / 1000.0f);
    lastTickMs_ = now;
    ShowRows();
    // The last finisher's file may have made a new best time.
    ShowBestTimes();
    // Ticks come more often than the clients need the full table; at least kBroadcastMs passes
    // between two broadcasts.
    if (now - lastBroadcastMs_ >= kBroadcastMs) {
        engine_.HostBroadcastAllPlayerData();
        lastBroadcastMs_ = now;
    }
    setTimer(d.hwnd(), kRaceTimer, 20);
}

void MV2KTLANServerForm::ShowRows() {
    Dialog& d = *dialog_;
    const std::vector<ParticipantRow>& rows = race_->Rows();
    // Surplus rows go from the end, which leaves the numbers of the remaining ones unchanged.
    while (d.itemCount(IDC_PARTICIPANTS) > static_cast<int>(rows.size()))
        d.deleteRow(IDC_PARTICIPANTS, d.itemCount(IDC_PARTICIPANTS) - 1);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        // Adding makes the row with its first cell; the loop below fills in the others. Cells are
        // compared first, so a tick without changes writes nothing to the list.
        if (r >= d.itemCount(IDC_PARTICIPANTS)) d.addString(IDC_PARTICIPANTS, rows[r][0]);
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            if (d.cell(IDC_PARTICIPANTS, r, c) != rows[r][c]) d.setCell(IDC_PARTICIPANTS, r, c, rows[r][c]);
    }
}

void MV2KTLANServerForm::OnClose() {
    // Exit and the window's close message both lead here, and a call made below could bring
    // another; the teardown must run once.
    if (closed_) return;
    closed_ = true;
    killTimer(dialog_->hwnd(), kRaceTimer);
    killTimer(dialog_->hwnd(), kRestartTimer);
    if (setup_.quit) setup_.quit();
    // The timers are stopped by now, so no tick can reach the deleted race. It goes before MPEnd
    // because its recordings and playbacks were created through the engine.
    race_.reset();
    if (setup_.onlineShutdown) setup_.onlineShutdown();
    engine_.MPEnd();
    dialog_->endDialog(IDCANCEL);
}

}  // namespace mv2::mainapp
