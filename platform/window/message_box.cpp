/*
 * Shows a message box by building a dialog template sized to its text, running it modally and
 * returning the id of the chosen button. The layout and the click handler both take their buttons
 * from buttonsOf(), so the ids they use agree.
 */
#include "platform/window/message_box.h"

#include "platform/window/dialog.h"
#include "platform/window/window_api.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace mv2::window {
namespace {

struct Buttons {
    std::vector<std::pair<int, const char*>> list;
};

// The low four bits of type pick the set. An unknown value gives OK alone, so the list is never
// empty, which messageBox() needs for its size() - 1.
Buttons buttonsOf(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return {{{IDOK, "OK"}, {IDCANCEL, "Cancel"}}};
        case MB_ABORTRETRYIGNORE: return {{{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}};
        case MB_YESNOCANCEL: return {{{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}};
        case MB_YESNO: return {{{IDYES, "&Yes"}, {IDNO, "&No"}}};
        case MB_RETRYCANCEL: return {{{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}};
        default: return {{{IDOK, "OK"}}};
    }
}

// The box's layout in dialog units: the text wrapped at about 60 characters a line.
DialogTemplate messageTemplate(const std::string& text, const std::string& caption, UINT type, int defaultId) {
    const Buttons buttons = buttonsOf(type);
    int lines = 0;
    size_t longest = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t length = std::max<size_t>(line.size(), 1);
        // Rounds up: 60 characters take one line and 61 take two. A blank line counts as one
        // character and so still gets its height.
        lines += static_cast<int>((length + 59) / 60);
        longest = std::max(longest, std::min<size_t>(length, 60));
    }
    // Empty text yields no lines at all, yet the box needs room for one.
    lines = std::max(lines, 1);
    const int buttonsWidth = static_cast<int>(buttons.list.size()) * 56;
    // Thirty characters with OK alone give 30 * 4 + 24 = 144. The lower bound must stay at or
    // below 280 for clamp; three buttons make it 182.
    const int width = std::clamp(static_cast<int>(longest) * 4 + 24, buttonsWidth + 14, 280);
    const int textHeight = lines * 9;
    DialogTemplate t;
    t.caption = caption;
    t.cx = width;
    t.cy = textHeight + 44;
    t.controls.push_back({ControlKind::Static, -1, text, 12, 12, width - 24, textHeight, 0});
    // Each button takes 56 units, 50 wide with a gap of 6; the 3 is half a gap and centres the
    // row.
    int x = (width - buttonsWidth) / 2 + 3;
    for (const auto& [id, label] : buttons.list) {
        t.controls.push_back({ControlKind::Button, id, label, x, textHeight + 22, 50, 14,
                              id == defaultId ? control_style::Default : 0u});
        x += 56;
    }
    return t;
}

}  // namespace

int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    const Buttons buttons = buttonsOf(type);
    size_t defaultIndex = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    // MB_DEFBUTTON3 on a box with two buttons falls back to the second.
    defaultIndex = std::min(defaultIndex, buttons.list.size() - 1);
    const int defaultId = buttons.list[defaultIndex].first;
    const DialogTemplate t = messageTemplate(text, caption, type, defaultId);
    const bool hasCancel =
        std::any_of(buttons.list.begin(), buttons.list.end(), [](const auto& b) { return b.first == IDCANCEL; });
    auto proc = [&](Dialog& dialog, UINT message, WPARAM wParam, LPARAM) {
        if (message != WM_COMMAND || hiWord(wParam) != BN_CLICKED) return false;
        const int id = loWord(wParam);
        // Escape and the close box answer Cancel only where the box has it
        // (a box with OK alone answers OK).
        if (id == IDCANCEL && !hasCancel) {
            // With several buttons and no Cancel, as in Yes/No, the request is swallowed and the
            // box stays open.
            if (buttons.list.size() == 1) dialog.endDialog(buttons.list[0].first);
            return true;
        }
        for (const auto& [buttonId, label] : buttons.list) {
            if (buttonId == id) dialog.endDialog(id);
        }
        return true;
    };
    if (WindowSystem* s = WindowSystem::current()) {
        if (!s->hasDisplay()) s->log("message box \"" + caption + "\": " + text);
    }
    Dialog::Options options;
    options.headlessDefault = defaultId;
    const int result = Dialog::runModal(t, owner, proc, options);
    // A negative result is no button id, so the default stands in.
    return result < 0 ? defaultId : result;
}

}  // namespace mv2::window
