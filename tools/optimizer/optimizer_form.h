#pragma once

#include "platform/ini/ini.h"
#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "tools/optimizer/course_files.h"
#include "tools/optimizer/course_table.h"
#include "tools/optimizer/engine_library.h"
#include "tools/optimizer/optimizer_switches.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mv2::optimizer {

// Control ids of the form.
enum OptimizerControl : int {
    PLabelVERSION = 1001,
    PRadioNORMALOPTIMIZATION = 1002,
    PRadioNOOPTIMIZATION = 1003,
    PListBIKECOURSES = 1004,
    PButtonGO = 1005,
    PButtonCONVERTNAPS = 1006,
    PButtonCANCEL = window::IDCANCEL,  // Escape presses it
};

inline constexpr const char* kApplicationTitle = "Movantris 2 Optimized Course Files Generator";
inline constexpr const char* kProgramVersion = "2.0.0.0";
inline constexpr const char* kLoadFailedText = "Unable to load MV2_Engine.dll; contact Quenlith Technical Support.";
inline constexpr const char* kNoneInstalledText = "None of the selected courses have been installed!";
inline constexpr const char* kConvertQuestionText =
    "Do you want to covert Movantris 1 Past Performance files to the new format?";
inline constexpr const char* kConvertedText = "Movantris 1 Past Performace files converted!";
// Where the earlier program registered itself.
inline constexpr const char* kEarlierProgramKey =
    "SOFTWARE\\Microsoft\\DirectPlay8\\Applications\\{3C952700-3EDD-11D5-93F5-00E0290E1BCD}\\";

// What the form and the program's message loop share.
struct OptimizerState {
    OptimizerSwitches switches;
    SetAsidePacks setAside;  // the packs the marks took, until their courses are built
    EngineLibrary engine;
    window::HWND renderWindow = nullptr;
    int currentCourse = 0;
    bool buildRequested = false;
    bool courseDone = false;
    bool exitRequested = false;
    int optimization = 1;         // 1 normal, 0 minimal
    bool offerConversion = true;  // the form without a display asks nothing
};

// The optimizer's form: the list of the sport's courses with their state, the
// optimization choice, Start (which has the engine build the selected courses'
// packs, one at a time, through the message loop), Convert and Exit.
class TMV2_PSFileGenForm {
public:
    explicit TMV2_PSFileGenForm(OptimizerState& state);

    static window::DialogTemplate Template();

    // Shows the form (modeless; the program's loop drives it). Showing activates it.
    window::Dialog* Show();
    window::Dialog* dialog() const { return d_; }

    void OnActivate();
    void OnClickGO();
    void OnClickBIKECOURSES();
    void OnClickCONVERTNAPS();
    void FreeCourseTables();

    // The loop's part after a course was built: the course's line loses its
    // selection and the list is built again, the other lines keeping theirs.
    void RefreshAfterBuild();
    bool anySelected() const;

    // The list's lines as shown, for the form without a display.
    std::vector<std::string> lines() const;

private:
    bool proc(window::Dialog& d, window::UINT message, window::WPARAM wParam);
    void fillList();
    int courseCount() const;
    bool isInstalled(int course);
    // The last selected line whose course is installed; -1 when none.
    int lastSelectedInstalled();
    void offerConversion();
    std::filesystem::path oldCourseFolder(int course) const;
    std::string packFolder(int course) const;
    int CheckCourseFiles(int course);

    OptimizerState& state_;
    window::Dialog* d_ = nullptr;
    bool activated_ = false;
    bool conversionOffered_ = false;
    std::optional<CourseNameTable> names_;
    std::optional<ini::IniFile> courses_;  // the course record's source
    std::filesystem::path oldFolder_;      // the earlier program's, with "Courses"
    std::vector<bool> chosen_;             // by line: chosen at Start and not built yet
};

}  // namespace mv2::optimizer
