/*
 * Shows a sport's courses with their state and turns the user's choice into build requests.
 * Activation loads the library and Courses.txt and fills the list, where the line number is also
 * the course index. Start does not build: it puts one course into the shared OptimizerState and
 * sets buildRequested for the message loop, which calls RefreshAfterBuild once that course is
 * done. Checking a course can also move its marked pack aside, so the order of checks and marks
 * matters throughout.
 */
#include "tools/optimizer/optimizer_form.h"

#include "platform/paths/paths.h"
#include "platform/registry/registry.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "tools/optimizer/course_files.h"
#include "tools/optimizer/mv2_registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace mv2::optimizer {

namespace fs = std::filesystem;

using namespace mv2::window;

namespace {

constexpr size_t kOldFolderBuffer = 260;

// "BK2-001" as the earlier program's course folders are named ("%s2-0%02d").
std::string oldCourseName(int sport, int course) {
    // Any sport other than 1 and 2 is named as a bike course.
    const char* letters = sport == 2 ? "RW" : sport == 1 ? "RN" : "BK";
    char name[16];
    // The remainder keeps the number at two digits: course 0 gives "BK2-001", course 11 gives
    // "BK2-012".
    std::snprintf(name, sizeof name, "%s2-0%02d", letters, (course + 1) % 100);
    return name;
}

bool holdsPerformanceFile(const fs::path& folder) {
    std::error_code ec;
    // With the error code, a folder that is missing or cannot be opened gives an empty range, and
    // the answer is false.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        std::string extension = e.path().extension().string();
        // Lower-cased so that ".MVP" matches too; the unsigned char matters because tolower is
        // undefined for negative values.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (extension == ".mvp" && e.is_regular_file(ec)) return true;
    }
    return false;
}

}  // namespace

TMV2_PSFileGenForm::TMV2_PSFileGenForm(OptimizerState& state) : state_(state) {}

DialogTemplate TMV2_PSFileGenForm::Template() {
    namespace cs = control_style;
    DialogTemplate t;
    t.id = 100;
    // The two escaped bytes are the registered sign in UTF-8.
    t.caption = "Movantris\xc2\xae 2 Course File Optimizer";
    t.cx = 249;  // 373 by 560 pixels
    t.cy = 345;
    t.font = "MS Sans Serif";
    // Start covers x 111 to 171 and Convert 8 to 128 on the same row, so they overlap and only one
    // may be visible; Convert begins hidden.
    t.controls = {
        {ControlKind::Static, -1, "Version:", 8, 8, 30, 8, 0},
        {ControlKind::Static, PLabelVERSION, kProgramVersion, 40, 8, 80, 8, 0},
        // The two choices are one group: next to each other, their notes after them.
        {ControlKind::RadioButton, PRadioNORMALOPTIMIZATION, "&Normal Optimization", 8, 24, 120, 10, 0},
        {ControlKind::RadioButton, PRadioNOOPTIMIZATION, "&Minimal Optimization", 8, 58, 120, 10, 0},
        {ControlKind::Static, -1,
         "Select this option to prepare the selected Movantris courses for fastest possible loading and rendering.", 20,
         36, 221, 18, 0},
        {ControlKind::Static, -1,
         "Select this option only if Movantris fails to load one or more courses. Optimizing Movantris courses with "
         "this option selected will slightly decrease Movantris's graphics performance.",
         20, 70, 221, 34, 0},
        {ControlKind::Static, -1, "Bike Courses:", 8, 108, 80, 8, 0},
        {ControlKind::ListBox, PListBIKECOURSES, "", 8, 118, 233, 196, cs::Notify | cs::MultiSelect},
        {ControlKind::Button, PButtonGO, "&Start!", 111, 322, 60, 16, cs::Default},
        {ControlKind::Button, PButtonCONVERTNAPS, "Convert Past Performance files", 8, 322, 120, 16, cs::Hidden},
        {ControlKind::Button, PButtonCANCEL, "E&xit", 181, 322, 60, 16, 0},
    };
    return t;
}

Dialog* TMV2_PSFileGenForm::Show() {
    // The callback holds `this`, so the form has to outlive its dialog.
    d_ = Dialog::createModeless(Template(), nullptr,
                                [this](Dialog& d, UINT m, WPARAM w, LPARAM) { return proc(d, m, w); });
    return d_;
}

bool TMV2_PSFileGenForm::proc(Dialog& d, UINT message, WPARAM wParam) {
    // Taken from the message, so the handlers have a dialog even if one arrives before Show has
    // stored the pointer.
    d_ = &d;
    switch (message) {
        // Matches the preset optimization of 1 in OptimizerState.
        case WM_INITDIALOG: d.checkButton(PRadioNORMALOPTIMIZATION, true); return true;
        case WM_ACTIVATE:
            if (loWord(wParam) != WA_INACTIVE) OnActivate();
            return false;
        case WM_CLOSE:
            // The loop ends the program; the form does not close itself.
            FreeCourseTables();
            state_.exitRequested = true;
            postQuitMessage(0);
            return true;
        case WM_COMMAND: break;
        default: return false;
    }
    // The low word of a command is the control's id, the high word its notification code.
    const int id = loWord(wParam);
    const int code = hiWord(wParam);
    switch (id) {
        case PListBIKECOURSES:
            if (code == LBN_SELCHANGE) OnClickBIKECOURSES();
            return true;
        case PButtonGO:
            if (code == BN_CLICKED) OnClickGO();
            return true;
        case PButtonCONVERTNAPS:
            if (code == BN_CLICKED) OnClickCONVERTNAPS();
            return true;
        case PButtonCANCEL:
            // Exit takes the same way out as closing the window, so the tables are freed and the
            // loop is told in one place.
            if (code == BN_CLICKED) sendMessage(d.hwnd(), WM_CLOSE, 0, 0);
            return true;
        default: return false;
    }
}

void TMV2_PSFileGenForm::OnActivate() {
    if (activated_ || !d_) return;
    // Set before anything below can open a message box, since closing one activates the form again
    // and would start this a second time.
    activated_ = true;
    // A failed load does not stop the form: the list is still filled, but with no data folder each
    // installed course shows as not optimized.
    if (!state_.engine.loaded() && !state_.engine.Load())
        messageBox(d_->hwnd(), kLoadFailedText, kApplicationTitle, MB_ICONERROR);
    const std::string installPath = ReadInstallPath(MV2Registry(state_.switches.sport));
    std::error_code ec;
    // This changes the folder of the whole process; CheckCourseFiles reads it back later to find
    // the sector trees.
    if (!installPath.empty()) fs::current_path(installPath, ec);
    const fs::path here = fs::current_path(ec);
    const std::optional<fs::path> coursesFile = paths::resolve(here, "Courses.txt");
    // Without the file an empty one stands in, so the list is simply empty and courses_ still
    // holds a value.
    courses_ = coursesFile ? ini::IniFile::load(*coursesFile) : ini::IniFile::parse("");
    names_ = ReadCourseNames(*courses_);
    fillList();
    OnClickBIKECOURSES();
    // Start is enabled when fillList has selected something to build, and the conversion is
    // offered only when it has not.
    if (d_->isItemEnabled(PButtonGO) && d_->isItemVisible(PButtonGO)) return;
    offerConversion();
}

void TMV2_PSFileGenForm::fillList() {
    d_->resetContent(PListBIKECOURSES);
    const int sport = state_.switches.sport;
    for (int course = 0; course < courseCount(); ++course) {
        // One line is added for each course, in order and without gaps; the other methods use the
        // line number as the course index.
        const std::string& name = (*names_)[sport][course];
        // With a mark still set, this check moves the pack aside and the line then reads as not
        // optimized.
        switch (CheckCourseFiles(course)) {
            case kNotInstalled: d_->addString(PListBIKECOURSES, "            " + name + " - NOT Installed!"); break;
            case kNotOptimized:
                // Selected at once, so Start builds the outdated courses without further clicks.
                d_->setSelected(PListBIKECOURSES, d_->addString(PListBIKECOURSES, "* NOT OPTIMIZED - " + name), true);
                break;
            default: d_->addString(PListBIKECOURSES, "      " + name + " - ready for use"); break;
        }
    }
}

int TMV2_PSFileGenForm::courseCount() const {
    if (!names_) return 0;
    const auto& sport = (*names_)[state_.switches.sport];
    // The position of the first empty name is the count; a full row of 32 has none, and `end`
    // gives 32.
    return static_cast<int>(std::find(sport.begin(), sport.end(), std::string()) - sport.begin());
}

std::string TMV2_PSFileGenForm::packFolder(int course) const {
    return state_.engine.CourseDataFolder(state_.switches.sport, course);
}

int TMV2_PSFileGenForm::CheckCourseFiles(int course) {
    std::error_code ec;
    // Once the tables are freed the empty file makes every course count as not installed.
    return optimizer::CheckCourseFiles(courses_ ? *courses_ : ini::IniFile::parse(""), state_.switches.sport, course,
                                       fs::current_path(ec), packFolder(course), state_.switches, state_.setAside);
}

// This runs the full check, including its effect on marked packs.
bool TMV2_PSFileGenForm::isInstalled(int course) { return CheckCourseFiles(course) != kNotInstalled; }

bool TMV2_PSFileGenForm::anySelected() const { return d_ && d_->selectedCount(PListBIKECOURSES) > 0; }

int TMV2_PSFileGenForm::lastSelectedInstalled() {
    // Searched from the bottom, so the first hit is the last line.
    for (int line = d_->itemCount(PListBIKECOURSES) - 1; line >= 0; --line)
        if (d_->isSelected(PListBIKECOURSES, line) && isInstalled(line)) return line;
    return -1;
}

void TMV2_PSFileGenForm::OnClickBIKECOURSES() {
    const bool any = anySelected();
    if (d_->isItemVisible(PButtonGO)) {
        d_->enableItem(PButtonGO, any);
        // A selection makes Start search from the top again.
        if (any) state_.currentCourse = 0;
    }
    if (d_->isItemVisible(PButtonCONVERTNAPS)) d_->enableItem(PButtonCONVERTNAPS, any);
}

void TMV2_PSFileGenForm::OnClickGO() {
    // Only the engine builds packs.
    if (!state_.engine.loaded()) {
        messageBox(d_->hwnd(), kLoadFailedText, kApplicationTitle, MB_ICONERROR);
        return;
    }
    // Cleared before the isInstalled calls below, which would otherwise act on marks left from an
    // earlier round.
    state_.switches.clearMarks();
    const int last = lastSelectedInstalled();
    if (last < 0) {
        messageBox(d_->hwnd(), kNoneInstalledText, kApplicationTitle, MB_ICONERROR);
        return;
    }
    const int sport = state_.switches.sport;
    const int lines = d_->itemCount(PListBIKECOURSES);
    // Recorded before the new marks are set; RefreshAfterBuild restores the selection from it.
    chosen_.assign(static_cast<size_t>(lines), false);
    for (int line = 0; line < lines; ++line)
        chosen_[line] = d_->isSelected(PListBIKECOURSES, line) && isInstalled(line);
    // Every selected course loses its pack before it is built, so a course that
    // is ready is built anew.
    for (int line = state_.currentCourse; line < lines && line < kMarkedCourses; ++line)
        if (d_->isSelected(PListBIKECOURSES, line)) state_.switches.marks[sport][line] = true;
    for (int line = state_.currentCourse; line < lines; ++line) {
        if (!d_->isSelected(PListBIKECOURSES, line) || !isInstalled(line)) continue;
        // Only at the last course, because isInstalled answers false once the tables are gone.
        if (line == last) FreeCourseTables();
        state_.currentCourse = line;
        state_.optimization = d_->isChecked(PRadioNORMALOPTIMIZATION) ? 1 : 0;
        state_.buildRequested = true;
        return;
    }
}

void TMV2_PSFileGenForm::RefreshAfterBuild() {
    if (state_.currentCourse >= 0 && state_.currentCourse < static_cast<int>(chosen_.size()))
        chosen_[state_.currentCourse] = false;
    // The step forward lasts only if OnClickBIKECOURSES finds nothing selected; otherwise it
    // starts again at 0, and chosen_ keeps the built course out.
    ++state_.currentCourse;
    // Without this OnActivate would return at once and the list would keep its old states.
    activated_ = false;
    OnActivate();
    // The lines the user chose and that were not built yet stay chosen, and only
    // those: a course whose build left no pack is not built again and again.
    for (int line = 0; line < d_->itemCount(PListBIKECOURSES); ++line)
        d_->setSelected(PListBIKECOURSES, line, line < static_cast<int>(chosen_.size()) && chosen_[line]);
    // The button has to follow the selection just restored, not the one fillList made.
    OnClickBIKECOURSES();
}

void TMV2_PSFileGenForm::offerConversion() {
    // Asked once a run: the form is activated again after each of its messages.
    if (!state_.offerConversion || conversionOffered_) return;
    registry::Key key;
    std::string folder;
    if (registry::Key::open(registry::Hive::LocalMachine, kEarlierProgramKey, key) != registry::Success ||
        key.readString("ExecutablePath", folder, kOldFolderBuffer) != registry::Success)
        return;
    // Set before the question opens, and only once the earlier program's folder is known; without
    // that key a later activation looks again.
    conversionOffered_ = true;
    if (messageBox(d_->hwnd(), kConvertQuestionText, kApplicationTitle, MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    d_->showItem(PButtonCONVERTNAPS, true);
    d_->showItem(PButtonGO, false);
    const Rect list = d_->itemRect(PListBIKECOURSES);
    Rect exit = d_->itemRect(PButtonCANCEL);
    // Exit keeps its width and ends level with the list. In template units the list ends at 8 +
    // 233 = 241, so a width of 60 puts the left edge at 181.
    const int width = exit.right - exit.left;
    exit.right = list.right;
    exit.left = list.right - width;
    d_->moveItem(PButtonCANCEL, exit);
    // Needed before the loop below, since oldCourseFolder builds on it.
    oldFolder_ = fs::path(folder) / "Courses";
    for (int course = 0; course < courseCount(); ++course)
        if (isInstalled(course) && holdsPerformanceFile(oldCourseFolder(course)))
            d_->setSelected(PListBIKECOURSES, course, true);
    // Start is hidden by now, so this sets the state of the Convert button.
    OnClickBIKECOURSES();
}

fs::path TMV2_PSFileGenForm::oldCourseFolder(int course) const {
    return oldFolder_ / oldCourseName(state_.switches.sport, course);
}

void TMV2_PSFileGenForm::OnClickCONVERTNAPS() {
    const int last = lastSelectedInstalled();
    if (last < 0) {
        messageBox(d_->hwnd(), kNoneInstalledText, kApplicationTitle, MB_ICONERROR);
        return;
    }
    // Unlike Start, this handles all selected courses in one call, without the message loop.
    for (int line = 0; line <= last; ++line) {
        if (!d_->isSelected(PListBIKECOURSES, line) || !isInstalled(line)) continue;
        // No later line is checked after this one, so the tables are no longer needed.
        if (line == last) FreeCourseTables();
        const std::string folder = oldCourseFolder(line).string() + "/";
        if (state_.engine.loaded())
            state_.engine.entry().ConvertMVPFiles(state_.switches.sport, line, folder.c_str(), state_.renderWindow);
        d_->setSelected(PListBIKECOURSES, line, false);
    }
    d_->showItem(PButtonCONVERTNAPS, false);
    messageBox(d_->hwnd(), kConvertedText, kApplicationTitle, MB_ICONINFORMATION);
}

void TMV2_PSFileGenForm::FreeCourseTables() {
    // The next activation reads them again.
    names_.reset();
    // Both tables go together: courseCount then gives 0 until OnActivate has read them again.
    courses_.reset();
    activated_ = false;
}

std::vector<std::string> TMV2_PSFileGenForm::lines() const {
    std::vector<std::string> out;
    // The test of d_ gives an empty result before the form is shown.
    for (int line = 0; d_ && line < d_->itemCount(PListBIKECOURSES); ++line)
        out.push_back(d_->itemString(PListBIKECOURSES, line));
    return out;
}

}  // namespace mv2::optimizer
