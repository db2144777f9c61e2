/*
 * Runs the launcher's dialog: it fills the fields, follows the operator's edits and starts a
 * dedicated server. Window messages arrive in proc, which stores the dialog in d_ and passes
 * notifications on to the handlers. The first activation picks a port and loads the stored
 * choices. The course list depends on the sport and the path list on the course, so the three are
 * set in that order. Launch stores the choices, checks them, starts the program and posts the quit
 * message, which run takes off the queue.
 */
#include "tools/serversetup/setup_form.h"

#include "platform/ini/ini.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "tools/serversetup/course_lists.h"
#include "tools/serversetup/launcher_settings.h"
#include "tools/serversetup/server_report.h"
#include "tools/serversetup/start_time.h"

#include <utility>

namespace mv2::serversetup {

namespace {

using namespace mv2::window;

constexpr int kDefaultPlayersIndex = 6;  // 8 players
constexpr int kLowestGamePort = 1000;    // the GameSpy port is the game port minus 1000
constexpr const char* kSports[] = {"Bike", "Run / Walk", "Row"};

// 27520 gives "26520". A port below 1000 would give a negative number, which OnExitPORT turns away
// first.
std::string gameSpyPortText(int port) { return std::to_string(port - 1000); }

}  // namespace

TGSSetupMainForm::TGSSetupMainForm(FormOptions options) : options_(std::move(options)) {}

DialogTemplate TGSSetupMainForm::Template(const std::string& caption) {
    namespace cs = control_style;
    DialogTemplate t;
    t.id = 100;
    t.caption = caption;
    // Sizes are in dialog units: at a base unit of 6 by 13 pixels, 417 * 6 / 4 rounds to 626 and
    // 368 * 13 / 8 is 598.
    t.cx = 417;  // 626 by 598 pixels
    t.cy = 368;
    t.font = "MS Sans Serif";
    // These texts show until the first activation replaces the ports and the stored choices. The
    // sport list is disabled, so its selection comes from code; the path list and its label stay
    // hidden until LoadPathList finds paths.
    t.controls = {
        {ControlKind::Static, -1, "UDP Port for Movantris:", 10, 10, 90, 8, 0},
        {ControlKind::Edit, PEditPORT, "27520", 105, 8, 40, 13, 0},
        {ControlKind::Static, -1, "UDP Port for GameSpy:", 10, 27, 90, 8, 0},
        {ControlKind::Static, PLabelGSPort, "26520", 105, 27, 40, 8, 0},
        {ControlKind::Static, -1, "* set automatically", 150, 27, 100, 8, 0},
        {ControlKind::Static, -1, "When choosing a UDP Port for the Movantris network traffic, be sure that:", 10, 44,
         380, 8, 0},
        {ControlKind::Static, -1, "- the Port you choose (and the GameSpy Port) is not blocked by your firewall", 16,
         54, 380, 8, 0},
        {ControlKind::Static, -1, "- you choose a unique Port if you are running multiple Servers", 16, 64, 380, 8, 0},
        {ControlKind::CheckBox, PCheckSTATICIP, "This computer has a Static IP Address", 10, 80, 200, 10, 0},
        {ControlKind::Static, -1, "Session Name:", 10, 99, 60, 8, 0},
        {ControlKind::Edit, PEditSESSIONNAME, kDefaultSessionName, 80, 97, 200, 13, 0},
        {ControlKind::Static, -1, "Password:", 10, 117, 60, 8, 0},
        {ControlKind::Edit, PEditPASSWORD, "", 80, 115, 120, 13, cs::Password},
        {ControlKind::Static, -1, "* leave blank for no password check", 205, 117, 150, 8, 0},
        {ControlKind::Static, -1, "Maximum # of Players:", 10, 135, 80, 8, 0},
        {ControlKind::ComboBox, PComboMAXPLAYERS, "", 95, 133, 40, 120, 0},
        {ControlKind::CheckBox, PCheckVOICE, "Enable &Voice-over-Network", 150, 134, 130, 10, 0},
        {ControlKind::Static, -1, "Race Start Time:", 10, 153, 70, 8, 0},
        {ControlKind::Edit, DateTimePicker1, "12:00 AM", 85, 151, 50, 13, 0},
        {ControlKind::Static, -1, "* 12:00 AM means that all Joiners start immediately", 140, 153, 200, 8, 0},
        {ControlKind::Static, -1, "Sport:", 10, 172, 40, 8, 0},
        {ControlKind::ListBox, PListSPORT, "", 10, 182, 90, 40, cs::Disabled | cs::Notify},
        {ControlKind::Static, -1, "Course:", 110, 172, 40, 8, 0},
        {ControlKind::ListBox, PListCOURSE, "", 110, 182, 150, 140, cs::Notify},
        {ControlKind::Static, PLabelPATH, "Selected Course Path:", 270, 172, 120, 8, cs::Hidden},
        {ControlKind::ListBox, PListPATH, "", 270, 182, 137, 140, cs::Hidden},
        {ControlKind::Button, PButtonLAUNCH, "&Launch!", 257, 342, 70, 16, cs::Default},
        {ControlKind::Button, PButtonCANCEL, "&Cancel", 337, 342, 70, 16, 0},
    };
    return t;
}

int TGSSetupMainForm::run() {
    const DialogTemplate form = Template(ApplicationTitle(options_.switches));
    Dialog::runModal(form, nullptr, [this](Dialog& d, UINT m, WPARAM w, LPARAM l) { return proc(d, m, w, l); });
    // The dialog is over once runModal returns, so the pointer to it is dropped.
    d_ = nullptr;
    // Launch and Cancel post the quit that ended the form; it is this loop's to take.
    int exitCode = 0;
    // A quit message left in the queue would end the next message loop of this thread. With none
    // waiting, the exit code stays 0.
    Msg msg;
    while (peekMessage(msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) exitCode = static_cast<int>(msg.wParam);
    return exitCode;
}

// Uses the same proc as run. The handler captures this, so the object must outlive the dialog.
Dialog* TGSSetupMainForm::showModeless() {
    return Dialog::createModeless(Template(ApplicationTitle(options_.switches)), nullptr,
                                  [this](Dialog& d, UINT m, WPARAM w, LPARAM l) { return proc(d, m, w, l); });
}

bool TGSSetupMainForm::proc(Dialog& d, UINT message, WPARAM wParam, LPARAM) {
    // Set on each message, because the handlers take no dialog argument and the first messages can
    // arrive before a modeless caller has its pointer.
    d_ = &d;
    switch (message) {
        case WM_INITDIALOG:
            // Entry i stands for i + 2 players, from index 0 for 2 up to index 30 for 32.
            // OnClickLAUNCH adds the 2 back and kDefaultPlayersIndex counts from the same start,
            // so the three must change together.
            for (int players = 2; players <= 32; ++players) d.addString(PComboMAXPLAYERS, std::to_string(players));
            for (const char* sport : kSports) d.addString(PListSPORT, sport);
            return true;
        case WM_ACTIVATE:
            if (loWord(wParam) != WA_INACTIVE) OnActivate();
            return false;
        case WM_COMMAND: break;
        default: return false;
    }
    // A command carries the control id in the low word and the notification code in the high word.
    // A listed control counts as handled even when its code is ignored.
    const int id = loWord(wParam);
    const int code = hiWord(wParam);
    switch (id) {
        case PEditPORT:
            if (code == EN_KILLFOCUS) OnExitPORT();
            return true;
        case DateTimePicker1:
            if (code == EN_CHANGE) OnChangeSTARTTIME();
            if (code == EN_KILLFOCUS) OnExitSTARTTIME();
            return true;
        case PListSPORT:
            if (code == LBN_SELCHANGE) PListSPORTClick();
            return true;
        case PListCOURSE:
            if (code == LBN_SELCHANGE) PListCOURSEClick();
            if (code == LBN_DBLCLK) OnDblClickCOURSE();
            return true;
        case PButtonLAUNCH:
            if (code == BN_CLICKED) OnClickLAUNCH();
            return true;
        case PButtonCANCEL:
            if (code == BN_CLICKED) OnClickCANCEL();
            return true;
        default: return false;
    }
}

void TGSSetupMainForm::OnActivate() {
    // The form is activated again when it regains focus, for example after a message box. A second
    // pass would probe again and overwrite the operator's edits.
    if (activatedOnce_) return;
    activatedOnce_ = true;
    baseKey_ = BaseKeyPath(options_.switches);
    d_->setCurrentSelection(PComboMAXPLAYERS, kDefaultPlayersIndex);
    // Must come before LoadSettings, which passes the selected sport on when it looks up the
    // stored choices.
    d_->setCurrentSelection(PListSPORT, 0);
    int port = FindFreeGamePort(options_.firstProbePort, options_.probeAddress);
    if (port == 0) port = options_.firstProbePort;  // every candidate taken: the operator decides
    d_->setItemText(PEditPORT, std::to_string(port));
    d_->setItemText(PLabelGSPort, gameSpyPortText(port));
    LoadSettings();
}

// Values that are not stored leave their controls as they were, and a missing course or path index
// falls back to 0, so the form is usable on a first start.
void TGSSetupMainForm::LoadSettings() {
    StoredChoices stored;
    if (LoadStoredChoices(baseKey_, d_->currentSelection(PListSPORT), stored)) {
        if (stored.sessionName) d_->setItemText(PEditSESSIONNAME, *stored.sessionName);
        if (stored.voice) d_->checkButton(PCheckVOICE, *stored.voice);
        // An index the list does not have would launch with a count nobody chose.
        if (stored.maxPlayersIndex && *stored.maxPlayersIndex >= 0 &&
            *stored.maxPlayersIndex < d_->itemCount(PComboMAXPLAYERS)) {
            d_->setCurrentSelection(PComboMAXPLAYERS, *stored.maxPlayersIndex);
        }
        if (stored.staticIp) d_->checkButton(PCheckSTATICIP, *stored.staticIp);
        profileName_ = stored.profileName;
        // A stored sport that cannot be selected clears the selection, so it does not pass for the
        // Bike entry set earlier.
        if (stored.sport && !d_->setCurrentSelection(PListSPORT, *stored.sport))
            d_->setCurrentSelection(PListSPORT, -1);
    }
    // Refilling a list empties it, so each index is set only after its list is loaded, and the
    // paths are loaded only after the course is selected.
    LoadCourseList();
    d_->setCurrentSelection(PListCOURSE, stored.courseId.value_or(0));
    LoadPathList(d_->currentSelection(PListSPORT), d_->currentSelection(PListCOURSE));
    d_->setCurrentSelection(PListPATH, stored.altPathIndex.value_or(0));
}

// Stores list indexes, not the shown texts: 16 players are kept as 14. Port, password and start
// time are not among the stored values, and the profile name goes back as LoadSettings read it.
void TGSSetupMainForm::SaveSettings() {
    ChoicesToSave c;
    c.sessionName = d_->itemText(PEditSESSIONNAME);
    c.voice = d_->isChecked(PCheckVOICE);
    c.maxPlayersIndex = d_->currentSelection(PComboMAXPLAYERS);
    c.staticIp = d_->isChecked(PCheckSTATICIP);
    c.profileName = profileName_;
    c.courseId = d_->currentSelection(PListCOURSE);
    c.sport = d_->currentSelection(PListSPORT);
    c.altPathIndex = d_->currentSelection(PListPATH);
    SaveStoredChoices(baseKey_, c);
}

// Reads the courses file again on each call. The list comes back without a chosen entry, so
// callers set the selection afterwards.
void TGSSetupMainForm::LoadCourseList() {
    const ini::IniFile courses = ini::IniFile::load(options_.coursesFile);
    d_->resetContent(PListCOURSE);
    for (const std::string& name : LoadCourseNames(courses, d_->currentSelection(PListSPORT)))
        d_->addString(PListCOURSE, name);
}

void TGSSetupMainForm::LoadPathList(int sport, int course) {
    const CoursePaths paths = LoadPathNames(ini::IniFile::load(options_.coursesFile), sport, course);
    pathCount_ = paths.count;
    d_->resetContent(PListPATH);
    for (const std::string& name : paths.names) d_->addString(PListPATH, name);
    // Both controls start hidden in the template; the first course with paths reveals them.
    if (pathCount_ != 0) {
        d_->showItem(PListPATH, true);
        d_->showItem(PLabelPATH, true);
    }
}

void TGSSetupMainForm::PListSPORTClick() {
    LoadCourseList();
    d_->setCurrentSelection(PListCOURSE, 0);
    LoadPathList(d_->currentSelection(PListSPORT), d_->currentSelection(PListCOURSE));
    d_->setCurrentSelection(PListPATH, 0);
}

void TGSSetupMainForm::PListCOURSEClick() {
    LoadPathList(d_->currentSelection(PListSPORT), d_->currentSelection(PListCOURSE));
    d_->setCurrentSelection(PListPATH, 0);
}

void TGSSetupMainForm::OnDblClickCOURSE() { OnClickLAUNCH(); }

// Checks only that the text is a number; the lower limit is applied by OnExitPORT.
std::optional<int> TGSSetupMainForm::portFromEdit() {
    const std::string text = d_->itemText(PEditPORT);
    const std::optional<int> port = PortFromText(text);
    if (!port) messageBox(d_->hwnd(), "'" + text + "' is not a valid integer value.", d_->caption(), MB_ICONERROR);
    return port;
}

void TGSSetupMainForm::OnExitPORT() {
    const std::optional<int> port = portFromEdit();
    if (!port) return;
    // 1000 still passes and gives GameSpy port 0. 999 would give -1, so both fields go back to
    // 27520 and 26520.
    if (*port >= kLowestGamePort) {
        d_->setItemText(PLabelGSPort, gameSpyPortText(*port));
        return;
    }
    messageBeep(MB_OK);
    d_->setItemText(PEditPORT, std::to_string(kDefaultGamePort));
    d_->setItemText(PLabelGSPort, gameSpyPortText(kDefaultGamePort));
}

// The start time is a picker's value: only a whole time changes it, and leaving the
// field shows the value it holds.
void TGSSetupMainForm::OnChangeSTARTTIME() {
    // While "12:1" is being typed nothing parses, and startMinutes_ keeps the last whole time.
    if (const std::optional<int> minutes = ParseStartTime(d_->itemText(DateTimePicker1))) startMinutes_ = *minutes;
}

void TGSSetupMainForm::OnExitSTARTTIME() {
    const std::string shown = FormatStartTime(startMinutes_);
    // "1:05 pm" was taken as 785 minutes and is now shown as "01:05 PM"; a text that already
    // matches is left alone.
    if (d_->itemText(DateTimePicker1) != shown) d_->setItemText(DateTimePicker1, shown);
}

void TGSSetupMainForm::OnClickCANCEL() { postQuitMessage(0); }

void TGSSetupMainForm::OnClickLAUNCH() {
    // Stored before the checks, so the choices are kept even when the port or the launch is
    // refused.
    SaveSettings();
    const std::optional<int> port = portFromEdit();
    if (!port) return;  // the form stays open for a number
    ServerLaunch launch;
    launch.port = *port;
    launch.sessionName = d_->itemText(PEditSESSIONNAME);
    launch.voice = d_->isChecked(PCheckVOICE);
    launch.password = d_->itemText(PEditPASSWORD);
    // Index 14 gives 16 players; no selection is -1 and gives 1.
    launch.maxPlayers = d_->currentSelection(PComboMAXPLAYERS) + 2;
    launch.startMinutes = startMinutes_;
    // A refusal returns without a quit message, so the form stays open, unlike after a failed
    // start below.
    if (const std::optional<std::string> problem = LaunchProblem(launch)) {
        messageBox(d_->hwnd(), *problem, d_->caption(), MB_ICONERROR);
        return;
    }
    const LaunchOutcome outcome =
        LaunchMainProgram(d_->currentSelection(PListSPORT), options_.switches.ktEdition, launch, options_.place);
    // Kept in the object, so startedProgram can answer after the dialog is gone.
    started_ = outcome.pid;
    // The launcher ends either way; an operator whose server did not start is told so.
    if (outcome.pid < 0) {
        messageBox(d_->hwnd(), "The server was not started: " + outcome.error, d_->caption(), MB_ICONERROR);
    }
    postQuitMessage(0);
}

}  // namespace mv2::serversetup
