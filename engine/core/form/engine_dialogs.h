#pragma once

#include "platform/window/dialog_template.h"
#include "platform/window/win32_types.h"

#include <cstdint>
#include <optional>
#include <string>

// The engine's own dialogs, each on its resource: the distance jump of a ride, the
// course choice of a network host, the dedicated host's server window, and the
// file and folder choosers of the exported dialog functions. All are modal and run
// on the user-interface thread; the thread's other windows go on meanwhile.

namespace mv2::core {

// What the dialogs hand the ride.
struct EngineDialogValues {
    float jumpMiles = 0;    // shown and returned by the distance jump
    int chosenCourse = -1;  // the course choice's index; -1 cancelled or none chosen
};
EngineDialogValues& engineDialogValues();

// The resources, by their numbers.
const mv2::window::DialogTemplate& jumpDialogResource();          // 131
const mv2::window::DialogTemplate& selectCourseDialogResource();  // 1000
const mv2::window::DialogTemplate& serverFormResource();          // 2001

inline constexpr int kJumpEditId = 1012;
inline constexpr int kCourseListId = 1000;
inline constexpr uintptr_t kCourseChoicePumpTimerId = 301;
inline constexpr uint32_t kCourseChoicePumpMs = 100;
inline constexpr std::size_t kJumpTextLimit = 19;

// The courses the course choice offers, in list order.
extern const char* const kCourseChoiceNames[17];

// A jump distance typed as text: what does not read as a finite number is 0.
float jumpMilesFromText(const std::string& text);

}  // namespace mv2::core

// "Set Distance on Spline": shows engineDialogValues().jumpMiles and, on OK, takes
// the typed distance into it.
class CDialogJump {
public:
    explicit CDialogJump(mv2::window::HWND parent) : parent_(parent) {}
    // IDOK or IDCANCEL; -1 when no dialog could be made.
    int DoModal();

private:
    mv2::window::HWND parent_;
    bool activated_ = false;
};

// "Select a New Course": the host's restart on another course. The multiplayer
// manager's packets keep flowing every 100 ms while it is open, so the race runs on.
class CDialogSelectLANCourse {
public:
    explicit CDialogSelectLANCourse(mv2::window::HWND parent) : parent_(parent) {}
    int DoModal();

private:
    mv2::window::HWND parent_;
    bool activated_ = false;
};

// The dedicated host's window: "&Stop Server" ends it.
class MV2KT_GSServerForm {
public:
    int DoModal();
};

// The open-file dialog of the exported chooser.
class CMV2FileDialog {
public:
    CMV2FileDialog(std::string title, std::string initialFolder, std::string filter, uint32_t flags);
    // IDOK with the chosen path, or IDCANCEL.
    int DoModal(mv2::window::HWND owner);
    const std::string& path() const { return path_; }

private:
    std::string title_, folder_, filter_;
    uint32_t flags_;
    std::string path_;
};

// The folder browser of the exported chooser.
class CFolderDialog {
public:
    explicit CFolderDialog(mv2::window::HWND owner) : owner_(owner) {}
    // The chosen folder, or nothing when the browser was cancelled. The root is
    // where the browser starts; an empty root starts at the user's home.
    std::optional<std::string> Browse(const std::string& title, uint32_t flags, const std::string& root);

private:
    mv2::window::HWND owner_;
};
