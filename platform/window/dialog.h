#pragma once

// Dialogs built from templates. A dialog is a window of its own: with a display
// it is drawn with Dear ImGui in an SDL window; headless it is its controls'
// state alone, driven by scripted replies. Either way the dialog procedure sees
// the same messages: WM_INITDIALOG, WM_COMMAND with the control id and its
// notification, WM_NOTIFY for list views, WM_TIMER for the dialog's timers,
// WM_ACTIVATE, WM_CLOSE and WM_DESTROY.
//
// A modal dialog runs its own message loop until endDialog(): it dispatches
// every message of the thread, so the owner's timers and the render window go
// on while it is open; the owner is disabled meanwhile.

#include "platform/window/dialog_script.h"
#include "platform/window/dialog_template.h"
#include "platform/window/window_system.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv2::window {

class DialogView;

// A picture in memory for a picture control: RGBA pixels, rows from the top, and
// the part of it that shows, as fractions of its width and height.
struct DialogPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;     // width * height * 4 bytes
    float crop[4] = {0, 0, 1, 1};  // left, top, width, height
};

class Dialog {
public:
    // True when the procedure handled the message. Unhandled, the OK and Cancel
    // buttons (ids IDOK and IDCANCEL) end the dialog with their id, and WM_CLOSE
    // presses Cancel.
    using Proc = std::function<bool(Dialog& dialog, UINT message, WPARAM wParam, LPARAM lParam)>;

    struct Options {
        // Headless, with no scripted reply: end at once with this result (a
        // message box's default button) instead of waiting for the dialog's own
        // timers to end it.
        std::optional<int> headlessDefault;
    };

    // Runs the dialog modally and returns what endDialog() was given; -1 when
    // the dialog cannot be made (no window system on this thread).
    static int runModal(const DialogTemplate& resource, HWND owner, Proc proc = {}, const Options& options = {});
    // A modeless dialog, shown; the thread's ordinary message loop drives it. It
    // lives until destroy() or until its window is destroyed (endDialog() ends it too).
    static Dialog* createModeless(const DialogTemplate& resource, HWND owner, Proc proc = {});
    // The dialog running in a window, or null.
    static Dialog* fromWindow(HWND hwnd);

    ~Dialog();
    HWND hwnd() const { return hwnd_; }
    HWND owner() const { return owner_; }
    const DialogTemplate& resource() const { return resource_; }
    bool isModal() const { return modal_; }
    void destroy();  // a modeless dialog's end

    // ---- controls by id (false, -1 or empty for an id the dialog lacks) ----
    bool setItemText(int id, const std::string& text);  // an edit sends EN_CHANGE
    std::string itemText(int id) const;
    bool setItemInt(int id, int value);
    int itemInt(int id, bool* ok = nullptr) const;
    bool checkButton(int id, bool checked);
    bool isChecked(int id) const;
    bool enableItem(int id, bool enable);
    bool isItemEnabled(int id) const;
    bool showItem(int id, bool show);
    bool isItemVisible(int id) const;
    bool moveItem(int id, const Rect& pixels);
    // A text drawn in a font of its own instead of the dialog's.
    bool setItemFont(int id, const ControlFont& font);
    std::optional<ControlFont> itemFont(int id) const;
    Rect itemRect(int id) const;  // in the dialog's client pixels
    // Edit selection [start, end); -1 as end is the text's end.
    bool setEditSelection(int id, int start, int end);
    std::pair<int, int> editSelection(int id) const;

    // List boxes, combo boxes and list views (their rows).
    int addString(int id, const std::string& text);  // the new item's index
    bool resetContent(int id);
    int itemCount(int id) const;
    std::string itemString(int id, int index) const;  // a list view's first column
    int currentSelection(int id) const;               // -1 for none
    bool setCurrentSelection(int id, int index);      // -1 clears it; sends nothing
    // Multi-select list boxes: each item's own selection (the current selection is
    // the item clicked last). Setting sends nothing.
    bool isSelected(int id, int index) const;
    bool setSelected(int id, int index, bool selected);
    int selectedCount(int id) const;
    // List views.
    bool addColumn(int id, const std::string& title, int widthPixels);
    bool setCell(int id, int row, int column, const std::string& text);
    std::string cell(int id, int row, int column) const;
    bool deleteRow(int id, int row);
    // Progress bars.
    bool setProgressRange(int id, int low, int high);
    bool setProgressPosition(int id, int position);
    int progressPosition(int id) const;
    // Picture controls: the crop of a picture in memory, stretched over the control
    // in place of its image file. A picture of no pixels clears it; false, changing
    // nothing, for a picture whose pixels do not match its size or whose crop leaves
    // the picture.
    bool setPicture(int id, DialogPicture picture);
    const DialogPicture* picture(int id) const;  // null without one

    void setCaption(const std::string& caption);
    std::string caption() const;
    void endDialog(int result);
    bool ended() const { return ended_; }
    int result() const { return result_; }

    // ---- what the user does; the drawn dialog and the scripts both come here ----
    // The control acted on takes the focus; an edit that loses it sends EN_KILLFOCUS
    // (its exit check runs before the click that moved the focus).
    void userClick(int id);
    void userDoubleClick(int id, int index);
    void userType(int id, const std::string& text);
    void userSelect(int id, int index);
    void userKey(int vk);  // VK_RETURN presses the default button, VK_ESCAPE Cancel
    void userClose();

    struct Control;
    const std::vector<Control>& controls() const { return controls_; }

private:
    Dialog(const DialogTemplate& resource, HWND owner, Proc proc, bool modal);
    bool create(WindowSystem& system);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    Control* control(int id);
    const Control* control(int id) const;
    void notify(int id, int code);
    void moveFocus(int id);
    void press(int id);  // a click that leaves the focus where it is
    void changed();
    bool runStep(const ScriptStep& step);

    DialogTemplate resource_;
    HWND owner_ = nullptr;
    Proc proc_;
    bool modal_ = false;
    HWND hwnd_ = nullptr;
    bool ended_ = false;
    int result_ = 0;
    int focus_ = -1;  // the control the user acted on last
    std::vector<Control> controls_;
    std::unique_ptr<DialogView> view_;
    friend class DialogView;
};

struct Dialog::Control {
    ControlTemplate tmpl;
    Rect rect;  // client pixels
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    std::optional<ControlFont> font;              // none: the dialog's
    std::vector<std::vector<std::string>> items;  // rows, each its columns (one for lists)
    std::vector<std::pair<std::string, int>> columns;
    int selection = -1;
    std::vector<bool> selected;  // by item, for a multi-select list box
    int selStart = 0, selEnd = 0;
    int low = 0, high = 100, position = 0;
    std::shared_ptr<const DialogPicture> picture;
    unsigned pictureSerial = 0;  // counts the pictures set, for the drawn dialog
};

}  // namespace mv2::window
