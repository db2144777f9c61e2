/*
 * Builds the engine's modal dialogs from templates held in code and runs each with a handler that
 * fills its controls, reads them and ends it. The distance jump and the course choice leave their
 * results in one shared EngineDialogValues, which the caller reads after DoModal returns. The file
 * and folder choosers pass their answer back through the object or the return value instead. The
 * course choice also drives the multiplayer manager from a timer while it is open.
 */
#include "engine/core/form/engine_dialogs.h"

#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"
#include "platform/window/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using mv2::window::ControlKind;
using mv2::window::Dialog;
using mv2::window::DialogTemplate;
using mv2::window::HWND;
using mv2::window::LPARAM;
using mv2::window::UINT;
using mv2::window::WPARAM;
namespace style = mv2::window::control_style;

namespace mv2::core {

// One set of values for the process, made on first use. It outlives every dialog, so the handlers
// below can hold a reference to it.
EngineDialogValues& engineDialogValues() {
    static EngineDialogValues values;
    return values;
}

// Built once and then shared. The label carries the id -1 because no code addresses it, while the
// edit field needs kJumpEditId for the handler to fill and read it.
const DialogTemplate& jumpDialogResource() {
    static const DialogTemplate resource{131,
                                         "Set Distance on Spline",
                                         187,
                                         56,
                                         "MS Shell Dlg",
                                         8,
                                         {
                                             {ControlKind::Edit, kJumpEditId, "", 61, 19, 36, 14, 0},
                                             {ControlKind::Static, -1, "Jump To:", 27, 21, 32, 8, 0},
                                             {ControlKind::Button, window::IDOK, "OK", 130, 7, 50, 14, style::Default},
                                             {ControlKind::Button, window::IDCANCEL, "Cancel", 130, 24, 50, 14, 0},
                                         }};
    return resource;
}

// The list has the Notify style because CDialogSelectLANCourse acts on its double click, which a
// list box reports only with that style.
const DialogTemplate& selectCourseDialogResource() {
    static const DialogTemplate resource{1000,
                                         "Select a New Course",
                                         214,
                                         188,
                                         "MS Shell Dlg",
                                         8,
                                         {
                                             {ControlKind::Static, -1, "Select a Course:", 7, 7, 109, 8, 0},
                                             {ControlKind::ListBox, kCourseListId, "", 7, 16, 136, 165, style::Notify},
                                             {ControlKind::Button, window::IDOK, "OK", 157, 7, 50, 14, style::Default},
                                             {ControlKind::Button, window::IDCANCEL, "Cancel", 157, 24, 50, 14, 0},
                                         }};
    return resource;
}

// The stop button carries IDCANCEL, so pressing it counts as cancelling the dialog.
const DialogTemplate& serverFormResource() {
    static const DialogTemplate resource{2001,
                                         "ServerForm",
                                         397,
                                         90,
                                         "MS Shell Dlg",
                                         8,
                                         {
                                             {ControlKind::Button, window::IDCANCEL, "&Stop Server", 7, 7, 69, 14, 0},
                                         }};
    return resource;
}

// The position in this table is the value that counts: the game's CourseID preselects by it and
// chosenCourse returns it. The printed numbers run one ahead, so "1 - Olympic Velodrome" is index
// 0 and "14 - Alpe d'Huez" is index 13. Moving an entry changes which course a choice means.
const char* const kCourseChoiceNames[17] = {
    "1 - Olympic Velodrome", "2 - Atlanta 1996",
    "3 - Lost in Arizona",   "4 - HOTC",
    "5 - Alpine Trail",      "6 - Kona",
    "7 - Small Town",        "8 - New England",
    "9 - Rider Derby",       "10 - Lunar Bike Mission",
    "11 - Empire City",      "12 - Lake San Antonio",
    "13 - Green Acres",      "14 - Alpe d'Huez",
    "15 - Colorado Trail",   "16 - Eco",
    "17 - Sydney 2K",
};

float jumpMilesFromText(const std::string& text) {
    const std::string cut = text.substr(0, kJumpTextLimit);
    const double value = std::strtod(cut.c_str(), nullptr);
    // "nan" and "inf" read as numbers, but no distance on a course is one.
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

}  // namespace mv2::core

namespace {

// Only the low word tells how the window was activated; the high word holds its minimized state
// and must be masked off before comparing.
bool isActivation(UINT message, WPARAM wParam) {
    return message == mv2::window::WM_ACTIVATE && mv2::window::loWord(wParam) != mv2::window::WA_INACTIVE;
}

// A control's message packs its id in the low word and the notification code in the high word, so
// both must match: a button's click and a list's double click differ in the code alone.
bool isCommand(UINT message, WPARAM wParam, int id, int code) {
    return message == mv2::window::WM_COMMAND && mv2::window::loWord(wParam) == id &&
           mv2::window::hiWord(wParam) == code;
}

}  // namespace

int CDialogJump::DoModal() {
    using namespace mv2::window;
    auto& values = mv2::core::engineDialogValues();
    return Dialog::runModal(mv2::core::jumpDialogResource(), parent_,
                            [this, &values](Dialog& d, UINT message, WPARAM wParam, LPARAM) {
                                // A window is activated again each time the user comes back to it.
                                // Without this latch the return would overwrite what was typed.
                                // Nothing resets it, so use a new object for each showing.
                                if (isActivation(message, wParam) && !activated_) {
                                    activated_ = true;
                                    char text[32];
                                    // Two decimals, left-aligned and padded to six characters: 3.5
                                    // becomes "3.50" and two spaces. The padding does no harm on
                                    // the way back, since the number ends at the first space.
                                    std::snprintf(text, sizeof text, "%-6.2f", values.jumpMiles);
                                    d.setItemText(mv2::core::kJumpEditId, text);
                                    // From 0 to -1 selects the whole text, so the first key typed
                                    // replaces the old distance.
                                    d.setEditSelection(mv2::core::kJumpEditId, 0, -1);
                                    return true;
                                }
                                if (isCommand(message, wParam, IDOK, BN_CLICKED)) {
                                    // The text is read while the dialog still exists. Cancel skips
                                    // this step and leaves jumpMiles as it was.
                                    values.jumpMiles = mv2::core::jumpMilesFromText(d.itemText(mv2::core::kJumpEditId));
                                    d.endDialog(IDOK);
                                    return true;
                                }
                                if (isCommand(message, wParam, IDCANCEL, BN_CLICKED)) {
                                    d.endDialog(IDCANCEL);
                                    return true;
                                }
                                return false;
                            });
}

int CDialogSelectLANCourse::DoModal() {
    using namespace mv2::window;
    using mv2::core::kCourseChoicePumpMs;
    using mv2::core::kCourseChoicePumpTimerId;
    using mv2::core::kCourseListId;
    auto& values = mv2::core::engineDialogValues();
    // Both ways out end here. The timer is stopped and the selection read before endDialog, while
    // the window and its list are still there. Anything but OK stores -1, so a choice from an
    // earlier showing cannot linger.
    auto finish = [&values](Dialog& d, int result) {
        killTimer(d.hwnd(), kCourseChoicePumpTimerId);
        values.chosenCourse = result == IDOK ? d.currentSelection(kCourseListId) : -1;
        d.endDialog(result);
    };
    return Dialog::runModal(
        mv2::core::selectCourseDialogResource(), parent_,
        [this, finish](Dialog& d, UINT message, WPARAM wParam, LPARAM) {
            // The latch also keeps the list from receiving its 17 names a second time when the
            // window is activated again.
            if (isActivation(message, wParam) && !activated_) {
                activated_ = true;
                // The names go in first, because the selection that follows needs an entry at that
                // index. Without a game record nothing is preselected.
                for (const char* name : mv2::core::kCourseChoiceNames) d.addString(kCourseListId, name);
                if (const _GameStruct* game = MV2Game::GetGameData())
                    d.setCurrentSelection(kCourseListId, game->CourseID);
                setTimer(d.hwnd(), kCourseChoicePumpTimerId, kCourseChoicePumpMs);
                return true;
            }
            if (message == WM_TIMER && wParam == kCourseChoicePumpTimerId) {
                // One pass at a time: the timer waits while the packets are taken.
                killTimer(d.hwnd(), kCourseChoicePumpTimerId);
                if (mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance()) manager->ProcessPackets();
                // Set again even when there is no manager, so the pump goes on. The 100 ms count
                // from the end of one pass, so a slow pass delays the next instead of piling up.
                setTimer(d.hwnd(), kCourseChoicePumpTimerId, kCourseChoicePumpMs);
                return true;
            }
            // A double click on a course is taken as OK; the first click of the pair has already
            // selected it.
            if (isCommand(message, wParam, IDOK, BN_CLICKED) || isCommand(message, wParam, kCourseListId, LBN_DBLCLK)) {
                finish(d, IDOK);
                return true;
            }
            if (isCommand(message, wParam, IDCANCEL, BN_CLICKED)) {
                finish(d, IDCANCEL);
                return true;
            }
            return false;
        });
}

// Runs without an owner window and without a handler of its own.
int MV2KT_GSServerForm::DoModal() { return Dialog::runModal(mv2::core::serverFormResource(), nullptr); }

CMV2FileDialog::CMV2FileDialog(std::string title, std::string initialFolder, std::string filter, uint32_t flags)
    : title_(std::move(title)), folder_(std::move(initialFolder)), filter_(std::move(filter)), flags_(flags) {}

// The caller's flags are added to the two fixed ones and cannot remove them. path_ changes only on
// OK, so after a cancel it still holds the path of an earlier choice, or nothing.
int CMV2FileDialog::DoModal(HWND owner) {
    using namespace mv2::window;
    const ChooserResult chosen =
        fileOpenDialog(owner, {title_, folder_, filter_, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | flags_});
    if (chosen.result == IDOK) path_ = chosen.path;
    return chosen.result;
}

std::optional<std::string> CFolderDialog::Browse(const std::string& title, uint32_t, const std::string& root) {
    const mv2::window::ChooserResult chosen = mv2::window::folderDialog(owner_, title, root);
    // An item without a file-system path is no choice.
    if (chosen.result != mv2::window::IDOK || chosen.path.empty()) return std::nullopt;
    return chosen.path;
}
