#pragma once

// A dialog as its resource describes it: a caption, a size and controls with
// ids, positions and sizes in dialog units. A dialog unit is a quarter of the
// font's average character width across and an eighth of its height down; for
// the 8-point dialog font that is 6 x 13 pixels of base unit.

#include "platform/window/win32_types.h"

#include <string>
#include <vector>

namespace mv2::window {

enum class ControlKind {
    Static,    // text
    Edit,      // a line (or with Multiline several) of editable text
    ListBox,   // a list of texts, one selected
    ComboBox,  // a drop-down list, one selected
    CheckBox,
    RadioButton,  // radio buttons between two group boxes (or the dialog's ends) form a group
    Button,
    GroupBox,
    ProgressBar,
    ListView,  // rows of texts under column headers, one row selected
    Picture,   // an image file (the control's text is its path) or a picture in memory (Dialog::setPicture),
               // stretched over the control in a raised frame
};

namespace control_style {
constexpr uint32_t Hidden = 0x0001;
constexpr uint32_t Disabled = 0x0002;
constexpr uint32_t Default = 0x0004;      // the button Enter presses
constexpr uint32_t Notify = 0x0008;       // a list box sends selection changes and double clicks
constexpr uint32_t Multiline = 0x0010;    // edit
constexpr uint32_t Password = 0x0020;     // edit
constexpr uint32_t ReadOnly = 0x0040;     // edit
constexpr uint32_t Centre = 0x0080;       // static text centred in its rectangle
constexpr uint32_t Right = 0x0100;        // static text against the right edge
constexpr uint32_t MultiSelect = 0x0200;  // list box: a click selects or deselects its item, any number selected
}  // namespace control_style

// A control's own font, set at run time: its face, size in points and weight.
struct ControlFont {
    std::string face;
    int pointSize = 8;
    bool bold = false;
};

struct ControlTemplate {
    ControlKind kind = ControlKind::Static;
    int id = -1;  // -1 for a static that no code addresses
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    uint32_t style = 0;
};

struct DialogTemplate {
    int id = 0;  // the resource number
    std::string caption;
    int cx = 0, cy = 0;  // client size in dialog units
    std::string font = "MS Shell Dlg";
    int pointSize = 8;
    std::vector<ControlTemplate> controls;
};

// Dialog units to pixels for a template's font (rounded as Windows does).
int dialogUnitsToPixelsX(int units, int pointSize = 8);
int dialogUnitsToPixelsY(int units, int pointSize = 8);
Rect dialogUnitsToPixels(int x, int y, int cx, int cy, int pointSize = 8);

}  // namespace mv2::window
