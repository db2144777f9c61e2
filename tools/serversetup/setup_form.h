#pragma once

#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "tools/serversetup/launcher_switches.h"
#include "tools/serversetup/server_launch.h"

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace mv2::serversetup {

// Control ids of the form.
enum SetupControl : int {
    PEditPORT = 1001,
    PLabelGSPort = 1002,
    PCheckSTATICIP = 1003,
    PEditSESSIONNAME = 1004,
    PEditPASSWORD = 1005,
    PComboMAXPLAYERS = 1006,
    PCheckVOICE = 1007,
    DateTimePicker1 = 1008,  // the race start time, "hh:mm tt"
    PListSPORT = 1009,
    PListCOURSE = 1010,
    PListPATH = 1011,
    PLabelPATH = 1012,
    PButtonLAUNCH = 1013,
    PButtonCANCEL = window::IDCANCEL,  // Escape presses it
};

inline constexpr int kDefaultGamePort = 27520;
inline constexpr const char* kDefaultSessionName = "Movantris Trelvan Server";

struct FormOptions {
    LauncherSwitches switches;
    std::filesystem::path coursesFile = "Courses.txt";  // the working folder's
    ProgramPlace place;
    const char* probeAddress = nullptr;  // any local address
    int firstProbePort = kDefaultGamePort;
};

// The launcher's one form: the operator picks the port, session, players, voice,
// start time and course; Launch stores the choice, starts the main program of the
// stored sport as a dedicated server and ends the launcher. It runs in the
// calling thread's window system.
class TGSSetupMainForm {
public:
    explicit TGSSetupMainForm(FormOptions options);

    // Shows the form until Launch, Cancel or the close box ends it; the exit code.
    int run();

    // The form as a modeless dialog that the thread's own loop (or a test) drives;
    // Launch and Cancel post the quit message to that loop.
    window::Dialog* showModeless();

    static window::DialogTemplate Template(const std::string& caption);

    // The main program the launch started, -1 when none.
    pid_t startedProgram() const { return started_; }

private:
    bool proc(window::Dialog& d, window::UINT message, window::WPARAM wParam, window::LPARAM lParam);
    void OnActivate();
    void LoadSettings();
    void SaveSettings();
    void LoadCourseList();
    void LoadPathList(int sport, int course);
    void PListSPORTClick();
    void PListCOURSEClick();
    void OnDblClickCOURSE();
    void OnExitPORT();
    void OnChangeSTARTTIME();
    void OnExitSTARTTIME();
    void OnClickCANCEL();
    void OnClickLAUNCH();
    // The port text as a number; a text that is none is reported and nothing.
    std::optional<int> portFromEdit();

    FormOptions options_;
    window::Dialog* d_ = nullptr;
    bool activatedOnce_ = false;
    int pathCount_ = 0;
    std::string baseKey_;
    std::string profileName_;
    int startMinutes_ = 0;
    pid_t started_ = -1;
};

}  // namespace mv2::serversetup
