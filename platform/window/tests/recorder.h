/*
 * Two window procedures append to one shared list, each entry tagged with the procedure that took
 * it, and tests read the list whole or filtered by message number. makeWindow supplies windows
 * whose procedure is the recording one.
 */
#pragma once

// A window procedure that writes down every message it gets, for the tests.

#include "platform/window/window_api.h"

#include <string>
#include <vector>

namespace mv2::window::testing {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string by;  // which procedure took it
};

// The static in an inline function is one list for the whole program; it grows until a test clears
// it.
inline std::vector<Seen>& seen() {
    static std::vector<Seen> messages;
    return messages;
}

// Records before passing on, so messages sent by the default handling appear after their cause.
inline LRESULT recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen().push_back({hwnd, message, wParam, lParam, "first"});
    return defWindowProc(hwnd, message, wParam, lParam);
}

// Skips the default handling; 7 lets a caller recognise its answer.
inline LRESULT otherProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen().push_back({hwnd, message, wParam, lParam, "other"});
    return 7;
}

// Only the messages of one number, in order.
inline std::vector<Seen> seenOf(UINT message) {
    std::vector<Seen> out;
    for (const Seen& s : seen())
        if (s.message == message) out.push_back(s);
    return out;
}

inline HWND makeWindow(const std::string& title = "test", uint32_t style = WS_OVERLAPPEDWINDOW,
                       uint32_t classStyle = 0) {
    // Numbered names keep each registration from clashing with an earlier class.
    static int classes = 0;
    const std::string name = "TestClass" + std::to_string(++classes);
    registerClass({name, recordingProc, classStyle});
    CreateWindowParams params;
    params.className = name;
    params.title = title;
    params.style = style;
    params.x = 100;
    params.y = 50;
    params.width = 656;
    params.height = 519;
    return createWindow(params);
}

}  // namespace mv2::window::testing
