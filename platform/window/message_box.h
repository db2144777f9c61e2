#pragma once

// Message boxes, the file and folder choosers and the beep, on the dialog
// facility. Without a display each answers from the next scripted reply, or
// with its default (and a log line); none waits for a user who cannot come.

#include "platform/window/win32_types.h"

#include <optional>
#include <string>

namespace mv2::window {

// Buttons, icons and default button of a message box, with the Windows values.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_TOPMOST = 0x40000;

// The button pressed: IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES or IDNO.
// Without a display and a reply: the default button (the first unless MB_DEFBUTTONn).
int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// Open-file options honoured here, with the Windows values; the others are kept
// for callers that pass them and do nothing.
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x2;
constexpr uint32_t OFN_HIDEREADONLY = 0x4;
constexpr uint32_t OFN_NOCHANGEDIR = 0x8;
constexpr uint32_t OFN_NONETWORKBUTTON = 0x20000;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;

struct FileDialogRequest {
    std::string title;
    std::string initialFolder;
    // Pairs of a description and its patterns: "Rider Texture File (*.dds)|*.dds||",
    // several patterns separated by ';'.
    std::string filter;
    uint32_t flags = 0;
};

struct ChooserResult {
    int result = 2;    // IDOK when a path was chosen, else IDCANCEL
    std::string path;  // the chosen path
};

// A file to open. A chosen path that the flags require to exist and that does
// not is refused (IDCANCEL, a log line).
ChooserResult fileOpenDialog(HWND owner, const FileDialogRequest& request);
// A folder, starting in `startFolder` (the current folder when empty or missing).
ChooserResult folderDialog(HWND owner, const std::string& title, const std::string& startFolder);

// The system's sounds: the default beep or one of the message-box icons' sounds.
bool messageBeep(UINT type = 0xFFFFFFFF);

}  // namespace mv2::window
