/*
 * Turns a dialog template into a window plus a vector of control states, and runs it modally in a
 * message loop of its own or modelessly on the thread's loop. windowProc ties the window to its
 * Dialog at WM_CREATE; later messages go to the caller's procedure first and to the built-in
 * defaults when it declines. Drawn input and scripted steps share the user* methods, which change
 * a control's state and then report it through notify(), while the setters change state and ask
 * for a repaint. Notifications are sent synchronously, so a handler may end the dialog or alter
 * controls in the middle of a user action. A modal Dialog belongs to runModal(), a modeless one is
 * deleted when its window ends.
 */
#include "platform/window/dialog.h"

#include "platform/window/dialog_view.h"
#include "platform/window/window_api.h"
#include "platform/window/window_data.h"

#include <algorithm>
#include <cstdlib>

namespace mv2::window {
namespace {

constexpr const char* kDialogClass = "#32770";  // the dialog class's own name

// The kinds whose content is rows in items, not text. The row methods use this as their guard, and
// setItemText() uses it to refuse them.
bool isList(ControlKind k) {
    return k == ControlKind::ListBox || k == ControlKind::ComboBox || k == ControlKind::ListView;
}

}  // namespace

// The template is copied, so the caller's may go away afterwards. Template positions are in dialog
// units and are converted once here; from then on rect holds pixels.
Dialog::Dialog(const DialogTemplate& resource, HWND owner, Proc proc, bool modal)
    : resource_(resource), owner_(owner), proc_(std::move(proc)), modal_(modal) {
    for (const ControlTemplate& t : resource_.controls) {
        Control c;
        c.tmpl = t;
        c.rect = dialogUnitsToPixels(t.x, t.y, t.cx, t.cy, resource_.pointSize);
        // List kinds start with an empty text whatever the template says, because their content is
        // added as rows later.
        c.text = t.kind == ControlKind::Edit || isList(t.kind) ? std::string() : t.text;
        if (t.kind == ControlKind::Edit) c.text = t.text;
        c.enabled = !(t.style & control_style::Disabled);
        c.visible = !(t.style & control_style::Hidden);
        controls_.push_back(std::move(c));
    }
}

// Unlinks the window from this object before destroying it. Messages sent during the destruction
// then find no dialog in windowProc and get default handling, instead of reaching an object half
// torn down or deleting it a second time.
Dialog::~Dialog() {
    view_.reset();
    if (hwnd_ && isWindow(hwnd_)) {
        if (WindowSystem* s = WindowSystem::of(hwnd_)) {
            if (WindowData* w = s->find(hwnd_)) w->dialog = nullptr;
        }
        destroyWindow(hwnd_);
    }
}

// Makes the window, then the view, then sends WM_INITDIALOG, so the procedure can already use
// hwnd() and the controls when it fills them in. The window is shown only after that, and not at
// all if the procedure ended the dialog.
bool Dialog::create(WindowSystem& system) {
    // The dialog class is the layer's own; every system gets it on first use.
    system.registerClass({kDialogClass, windowProc, CS_DBLCLKS});
    const uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Rect frame = dialogUnitsToPixels(0, 0, resource_.cx, resource_.cy, resource_.pointSize);
    // The template gives the client size; this grows the frame to fit the caption and border
    // around it.
    adjustWindowRect(frame, style);
    // Centred on the owner, or on the screen.
    Rect around = system.monitors().front().work;
    if (owner_) getWindowRect(owner_, around);
    CreateWindowParams params;
    params.className = kDialogClass;
    params.title = resource_.caption;
    params.style = style;
    params.owner = owner_;
    params.width = frame.width();
    params.height = frame.height();
    // Half of the spare room goes on each side: an owner 800 wide at left 100 with a frame of 300
    // gives 100 + 500 / 2 = 350. A frame larger than the owner gets a negative offset and
    // overhangs it evenly.
    params.x = around.left + (around.width() - frame.width()) / 2;
    params.y = around.top + (around.height() - frame.height()) / 2;
    params.createParam = this;
    hwnd_ = system.createWindow(params);
    if (!hwnd_) return false;
    if (system.hasDisplay()) {
        // A failed view is not fatal: the dialog keeps its state and messages, and WM_PAINT then
        // draws nothing.
        view_ = DialogView::create(*this, system);
        if (!view_) system.log("dialog \"" + resource_.caption + "\" cannot be drawn; it runs without a picture");
    }
    sendMessage(hwnd_, WM_INITDIALOG, 0, 0);
    if (!ended_ && isWindow(hwnd_)) {
        showWindow(hwnd_, SW_SHOW);
        invalidateRect(hwnd_);
    }
    return isWindow(hwnd_) || ended_;
}

// Shared by the windows of the dialog class. WM_CREATE makes the link and is not passed to the
// procedure; a message that finds no link gets default handling.
LRESULT Dialog::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* params = reinterpret_cast<const CreateWindowParams*>(lParam);
        auto* dialog = static_cast<Dialog*>(params->createParam);
        // Set here and not only from createWindow()'s return value, so that code running while the
        // window is still being created can use hwnd().
        dialog->hwnd_ = hwnd;
        WindowSystem::of(hwnd)->find(hwnd)->dialog = dialog;
        return 0;
    }
    Dialog* dialog = fromWindow(hwnd);
    if (!dialog) return defWindowProc(hwnd, message, wParam, lParam);
    const LRESULT result = dialog->handle(message, wParam, lParam);
    // The procedure has seen the message by now, so the object can be released. A window destroyed
    // without endDialog() counts as cancelled, which also stops runModal()'s loop. hwnd_ is
    // cleared first so that the destructor does not destroy the window again.
    if (message == WM_NCDESTROY) {
        dialog->view_.reset();
        dialog->hwnd_ = nullptr;
        if (!dialog->ended_) {
            dialog->ended_ = true;
            dialog->result_ = IDCANCEL;
        }
        if (!dialog->modal_) delete dialog;  // a modeless dialog ends with its window
    }
    return result;
}

Dialog* Dialog::fromWindow(HWND hwnd) {
    WindowSystem* s = WindowSystem::of(hwnd);
    WindowData* w = s ? s->find(hwnd) : nullptr;
    return w ? w->dialog : nullptr;
}

// Painting bypasses the procedure. For the rest, a procedure that returns true suppresses the
// default below, and the sender gets 1.
LRESULT Dialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        if (view_) view_->paint();
        return 0;
    }
    const bool handled = proc_ && proc_(*this, message, wParam, lParam);
    if (handled) return 1;
    switch (message) {
        case WM_COMMAND:
            // The notification code is checked as well as the id, so another notification from a
            // control numbered IDOK or IDCANCEL does not end the dialog.
            if (hiWord(wParam) == BN_CLICKED && (loWord(wParam) == IDOK || loWord(wParam) == IDCANCEL))
                endDialog(loWord(wParam));
            return 0;
        // Sent as a command and not ended directly, so a procedure that handles Cancel can also
        // veto or delay closing.
        case WM_CLOSE: sendMessage(hwnd_, WM_COMMAND, makeWParam(IDCANCEL, BN_CLICKED), 0); return 0;
        case WM_INITDIALOG: return 1;
        default: return 0;
    }
}

Dialog* Dialog::createModeless(const DialogTemplate& resource, HWND owner, Proc proc) {
    WindowSystem* system = WindowSystem::current();
    if (!system) return nullptr;
    auto* dialog = new Dialog(resource, owner, std::move(proc), false);
    if (!dialog->create(*system)) {
        if (!dialog->hwnd_) delete dialog;  // with a window it was freed by the window's end
        return nullptr;
    }
    return dialog;
}

// For a modeless dialog the object is gone when this returns, so the caller must drop its pointer.
// A modal one loses its window and ends as cancelled, but the object stays until runModal()
// releases it.
void Dialog::destroy() {
    if (hwnd_) {
        destroyWindow(hwnd_);  // frees a modeless dialog
    } else if (!modal_) {
        delete this;
    }
}

// Blocks until the dialog has ended. The steps at the end depend on their order: read the result,
// enable the owner, free the dialog, activate the owner, and only then repost a quit.
int Dialog::runModal(const DialogTemplate& resource, HWND owner, Proc proc, const Options& options) {
    WindowSystem* system = WindowSystem::current();
    if (!system) return -1;
    Clock& clock = system->clock();
    std::optional<ScriptedReply> reply = system->script().take(resource.caption);
    std::unique_ptr<Dialog> dialog(new Dialog(resource, owner, std::move(proc), true));
    if (!dialog->create(*system)) return -1;
    // Remembers whether this call did the disabling. With nested dialogs on one owner, the inner
    // one finds it disabled already and leaves it so, and the outer one enables it at the end.
    // WM_INITDIALOG has run by now, with the owner still enabled.
    const bool ownerWasEnabled = owner && isWindowEnabled(owner);
    if (ownerWasEnabled) enableWindow(owner, false);

    const bool unattended = !system->hasDisplay() && !reply;
    if (unattended && !dialog->ended_) {
        // Ending here means the loop below is never entered, so no message is dispatched and no
        // timer of the dialog fires.
        if (options.headlessDefault) {
            system->log("dialog \"" + resource.caption + "\": no display and no scripted reply; answered " +
                        std::to_string(*options.headlessDefault));
            dialog->endDialog(*options.headlessDefault);
        } else {
            system->log("dialog \"" + resource.caption +
                        "\": no display and no scripted reply; it ends by itself or in " +
                        std::to_string(system->script().unattendedLimitMs) + " ms");
        }
    }
    size_t next = 0;
    // Each step's delay counts from the moment the previous step was started, the first from here.
    // Delays of 100 and 50 ms fall due at 100 and 150 ms; if the first runs late at 110, the
    // second is due at 160.
    uint32_t stepFrom = clock.milliseconds();
    const uint32_t started = stepFrom;
    bool quit = false;
    int quitCode = 0;
    while (!dialog->ended_) {
        Msg msg;
        // Empties the queue before looking at the script or the time limit, so the effects of one
        // step are dispatched before the next is tried. ended_ is tested between messages because
        // any handler may end the dialog.
        while (!dialog->ended_ && peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The loop that posted it gets it again once the dialog is gone.
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                dialog->endDialog(IDCANCEL);
                break;
            }
            translateMessage(msg);
            dispatchMessage(msg);
        }
        if (dialog->ended_) break;
        const uint32_t now = clock.milliseconds();
        // The longest sleep when no deadline is near, as with a display and no step left to run.
        uint32_t wait = 100;
        if (reply && next < reply->steps.size()) {
            const ScriptStep& step = reply->steps[next];
            const uint32_t since = elapsedMs(now, stepFrom);
            if (since >= step.afterMs) {
                // The result is ignored: a step that cannot be done is logged and skipped, and the
                // script goes on with the next.
                dialog->runStep(step);
                ++next;
                stepFrom = now;
                continue;
            }
            // Cannot wrap below zero, since a step that is due has been handled above. With 30 of
            // 100 ms gone it waits 70.
            wait = step.afterMs - since;
        } else if (!system->hasDisplay()) {
            // Nobody can answer a dialog without a display: it may end itself (its
            // timers), but not after the unattended limit.
            const uint32_t since = elapsedMs(now, started);
            // Applies also once a script has run out of steps. The limit counts from the start of
            // the loop, not from the last step, so a long script uses up part of it.
            const uint32_t limit = system->script().unattendedLimitMs;
            if (since >= limit) {
                system->log("dialog \"" + resource.caption + "\": nobody answered in " + std::to_string(limit) +
                            " ms; cancelled");
                dialog->endDialog(IDCANCEL);
                break;
            }
            wait = limit - since;
        }
        system->waitMessage(wait);
    }
    const int result = dialog->result_;
    // Enabled while the dialog's window may still exist, so the owner can take the activation when
    // that window goes. isWindow() is asked again because a handler may have destroyed the owner
    // meanwhile.
    if (ownerWasEnabled && isWindow(owner)) enableWindow(owner, true);
    dialog.reset();
    if (owner && isWindow(owner)) setActiveWindow(owner);
    if (quit) postQuitMessage(quitCode);
    return result;
}

// Performs one scripted action through the same methods as a real user. Wait, Key and Close name
// no control and skip the check; the others need one that is visible and enabled at this moment.
bool Dialog::runStep(const ScriptStep& step) {
    using Action = ScriptStep::Action;
    if (step.action != Action::Wait && step.action != Action::Key && step.action != Action::Close) {
        const Control* c = control(step.id);
        if (!c || !c->visible || !c->enabled) {
            if (WindowSystem* s = WindowSystem::current())
                s->log("dialog \"" + resource_.caption + "\": scripted step on control " + std::to_string(step.id) +
                       ", which it lacks or cannot use now");
            return false;
        }
    }
    switch (step.action) {
        case Action::Wait: break;
        case Action::Click: userClick(step.id); break;
        case Action::DoubleClick: userDoubleClick(step.id, step.index); break;
        case Action::Type: userType(step.id, step.text); break;
        case Action::Select: userSelect(step.id, step.index); break;
        // For a key step, index carries the virtual key code instead of a row.
        case Action::Key: userKey(step.index); break;
        case Action::Close: userClose(); break;
    }
    return true;
}

// ---- controls ----

Dialog::Control* Dialog::control(int id) {
    // An id of -1 marks controls nobody addresses, so it matches nothing even when the template
    // has several. For other duplicate ids the first in template order wins.
    if (id == -1) return nullptr;
    for (Control& c : controls_)
        if (c.tmpl.id == id) return &c;
    return nullptr;
}

const Dialog::Control* Dialog::control(int id) const { return const_cast<Dialog*>(this)->control(id); }

void Dialog::changed() {
    if (hwnd_) invalidateRect(hwnd_);
}

// The handler runs before this returns and may change or end the dialog, which is why callers look
// the control up again afterwards. List views pass the bare code in lParam, not a pointer to a
// notification structure; other controls pack id and code into wParam.
void Dialog::notify(int id, int code) {
    if (!hwnd_) return;
    const Control* c = control(id);
    if (c && c->tmpl.kind == ControlKind::ListView) {
        sendMessage(hwnd_, WM_NOTIFY, static_cast<WPARAM>(id), code);
    } else {
        sendMessage(hwnd_, WM_COMMAND, makeWParam(id, code), 0);
    }
}

// An edit notifies even when the text is unchanged, unlike userType(). An EN_CHANGE handler must
// therefore not set the same edit unconditionally, or it would call itself without end.
bool Dialog::setItemText(int id, const std::string& text) {
    Control* c = control(id);
    if (!c || isList(c->tmpl.kind)) return false;
    c->text = text;
    changed();
    if (c->tmpl.kind == ControlKind::Edit) notify(id, EN_CHANGE);
    return true;
}

std::string Dialog::itemText(int id) const {
    const Control* c = control(id);
    if (!c) return {};
    // A combo box has no text of its own: it reads as its selected row, or empty with nothing
    // selected.
    if (c->tmpl.kind == ControlKind::ComboBox) return c->selection >= 0 ? c->items[c->selection][0] : std::string();
    return c->text;
}

bool Dialog::setItemInt(int id, int value) { return setItemText(id, std::to_string(value)); }

// Reads a leading number and ignores what follows: "12 px" gives 12 with ok true, while "px" or an
// empty text gives 0 with ok false. Pass ok to tell a real 0 from a failure.
int Dialog::itemInt(int id, bool* ok) const {
    const std::string text = itemText(id);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (ok) *ok = control(id) && end != text.c_str();
    return static_cast<int>(value);
}

// Changes this one control and sends nothing. Unlike press(), it does not clear the neighbouring
// radio buttons, so the caller has to do that.
bool Dialog::checkButton(int id, bool checked) {
    Control* c = control(id);
    if (!c || (c->tmpl.kind != ControlKind::CheckBox && c->tmpl.kind != ControlKind::RadioButton)) return false;
    c->checked = checked;
    changed();
    return true;
}

bool Dialog::isChecked(int id) const {
    const Control* c = control(id);
    return c && c->checked;
}

// The state gates the user* methods and the scripts only; the setters here still work on a
// disabled control.
bool Dialog::enableItem(int id, bool enable) {
    Control* c = control(id);
    if (!c) return false;
    c->enabled = enable;
    changed();
    return true;
}

bool Dialog::isItemEnabled(int id) const {
    const Control* c = control(id);
    return c && c->enabled;
}

bool Dialog::showItem(int id, bool show) {
    Control* c = control(id);
    if (!c) return false;
    c->visible = show;
    changed();
    return true;
}

bool Dialog::setItemFont(int id, const ControlFont& font) {
    Control* c = control(id);
    if (!c) return false;
    c->font = font;
    changed();
    return true;
}

std::optional<ControlFont> Dialog::itemFont(int id) const {
    const Control* c = control(id);
    return c ? c->font : std::nullopt;
}

bool Dialog::isItemVisible(int id) const {
    const Control* c = control(id);
    return c && c->visible;
}

bool Dialog::moveItem(int id, const Rect& pixels) {
    Control* c = control(id);
    if (!c) return false;
    c->rect = pixels;
    changed();
    return true;
}

Rect Dialog::itemRect(int id) const {
    const Control* c = control(id);
    return c ? c->rect : Rect{};
}

// Offsets count bytes of the stored string. On "hello", 1 and -1 select [1, 5), and 3 and 1
// collapse to [3, 3) because the end is never put before the start.
bool Dialog::setEditSelection(int id, int start, int end) {
    Control* c = control(id);
    if (!c || c->tmpl.kind != ControlKind::Edit) return false;
    const int length = static_cast<int>(c->text.size());
    c->selStart = std::clamp(start, 0, length);
    c->selEnd = end < 0 ? length : std::clamp(end, c->selStart, length);
    changed();
    return true;
}

std::pair<int, int> Dialog::editSelection(int id) const {
    const Control* c = control(id);
    return c ? std::pair{c->selStart, c->selEnd} : std::pair{0, 0};
}

// items and selected grow together, one flag for each row, and must stay the same length. In a
// list view with three columns the new row gets the text and two empty cells.
int Dialog::addString(int id, const std::string& text) {
    Control* c = control(id);
    if (!c || !isList(c->tmpl.kind)) return -1;
    std::vector<std::string> row{text};
    if (c->columns.size() > 1) row.resize(c->columns.size());
    c->items.push_back(std::move(row));
    c->selected.push_back(false);
    changed();
    return static_cast<int>(c->items.size()) - 1;
}

// Removes the rows but keeps a list view's columns.
bool Dialog::resetContent(int id) {
    Control* c = control(id);
    if (!c || !isList(c->tmpl.kind)) return false;
    c->items.clear();
    c->selected.clear();
    c->selection = -1;
    changed();
    return true;
}

int Dialog::itemCount(int id) const {
    const Control* c = control(id);
    return c && isList(c->tmpl.kind) ? static_cast<int>(c->items.size()) : -1;
}

std::string Dialog::itemString(int id, int index) const { return cell(id, index, 0); }

int Dialog::currentSelection(int id) const {
    const Control* c = control(id);
    return c && isList(c->tmpl.kind) ? c->selection : -1;
}

// Moves the current selection only; the per-item flags of a multi-select list box stay as they
// are.
bool Dialog::setCurrentSelection(int id, int index) {
    Control* c = control(id);
    if (!c || !isList(c->tmpl.kind) || index < -1 || index >= static_cast<int>(c->items.size())) return false;
    c->selection = index;
    changed();
    return true;
}

// Reads the multi-select flags. In other lists these stay false, so the chosen row is found with
// currentSelection(), and selectedCount() gives 0 there.
bool Dialog::isSelected(int id, int index) const {
    const Control* c = control(id);
    return c && isList(c->tmpl.kind) && index >= 0 && index < static_cast<int>(c->selected.size()) &&
           c->selected[index];
}

bool Dialog::setSelected(int id, int index, bool selected) {
    Control* c = control(id);
    if (!c || c->tmpl.kind != ControlKind::ListBox || !(c->tmpl.style & control_style::MultiSelect) || index < 0 ||
        index >= static_cast<int>(c->selected.size()))
        return false;
    c->selected[index] = selected;
    changed();
    return true;
}

int Dialog::selectedCount(int id) const {
    const Control* c = control(id);
    if (!c || !isList(c->tmpl.kind)) return -1;
    return static_cast<int>(std::count(c->selected.begin(), c->selected.end(), true));
}

// Existing rows are widened with empty cells. The first column added adopts the single cell rows
// already have, so their text is kept.
bool Dialog::addColumn(int id, const std::string& title, int widthPixels) {
    Control* c = control(id);
    if (!c || c->tmpl.kind != ControlKind::ListView) return false;
    c->columns.emplace_back(title, widthPixels);
    for (auto& row : c->items) row.resize(c->columns.size());
    changed();
    return true;
}

bool Dialog::setCell(int id, int row, int column, const std::string& text) {
    Control* c = control(id);
    // A list without columns still has its one cell, so the column limit is at least 1 and column
    // 0 can be written.
    if (!c || !isList(c->tmpl.kind) || row < 0 || row >= static_cast<int>(c->items.size()) || column < 0 ||
        column >= std::max<int>(1, static_cast<int>(c->columns.size())))
        return false;
    auto& cells = c->items[row];
    if (static_cast<int>(cells.size()) <= column) cells.resize(column + 1);
    cells[column] = text;
    changed();
    return true;
}

std::string Dialog::cell(int id, int row, int column) const {
    const Control* c = control(id);
    if (!c || !isList(c->tmpl.kind) || row < 0 || row >= static_cast<int>(c->items.size()) || column < 0 ||
        column >= static_cast<int>(c->items[row].size()))
        return {};
    return c->items[row][column];
}

bool Dialog::deleteRow(int id, int row) {
    Control* c = control(id);
    if (!c || !isList(c->tmpl.kind) || row < 0 || row >= static_cast<int>(c->items.size())) return false;
    c->items.erase(c->items.begin() + row);
    c->selected.erase(c->selected.begin() + row);
    // Keeps the selection on the same row. With row 4 selected, deleting 2 moves it to 3, deleting
    // 4 clears it and deleting 6 leaves it alone.
    if (c->selection == row) c->selection = -1;
    if (c->selection > row) --c->selection;
    changed();
    return true;
}

// An empty or reversed range is refused, which keeps low below high as the clamps need. A position
// of 80 under a new range of 0 to 50 becomes 50.
bool Dialog::setProgressRange(int id, int low, int high) {
    Control* c = control(id);
    if (!c || c->tmpl.kind != ControlKind::ProgressBar || high <= low) return false;
    c->low = low;
    c->high = high;
    c->position = std::clamp(c->position, low, high);
    changed();
    return true;
}

bool Dialog::setProgressPosition(int id, int position) {
    Control* c = control(id);
    if (!c || c->tmpl.kind != ControlKind::ProgressBar) return false;
    c->position = std::clamp(position, c->low, c->high);
    changed();
    return true;
}

int Dialog::progressPosition(int id) const {
    const Control* c = control(id);
    return c ? c->position : 0;
}

namespace {
// A 2 by 3 picture needs exactly 24 bytes. The crop must lie within the picture: left 0.5 with
// width 0.5 fits, 0.75 with 0.5 does not. Written as positive comparisons, the test also rejects
// NaN.
bool validPicture(const DialogPicture& p) {
    const size_t pixels = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    if (p.width < 0 || p.height < 0 || p.rgba.size() != pixels * 4) return false;
    const auto [left, top, width, height] = p.crop;
    auto fraction = [](float v) { return v >= 0 && v <= 1; };
    return fraction(left) && fraction(top) && fraction(width) && fraction(height) && left + width <= 1 &&
           top + height <= 1;
}
}  // namespace

// Each picture becomes a new immutable object, so anyone still sharing the old one keeps it
// unchanged. The serial also rises when a picture is cleared.
bool Dialog::setPicture(int id, DialogPicture picture) {
    Control* c = control(id);
    if (!c || c->tmpl.kind != ControlKind::Picture || !validPicture(picture)) return false;
    if (picture.rgba.empty())
        c->picture.reset();
    else
        c->picture = std::make_shared<const DialogPicture>(std::move(picture));
    ++c->pictureSerial;
    changed();
    return true;
}

// The pointer is borrowed: do not keep it past the next setPicture() on this control or the
// dialog's end.
const DialogPicture* Dialog::picture(int id) const {
    const Control* c = control(id);
    return c ? c->picture.get() : nullptr;
}

// Changes the dialog's own copy of the template, so later messages logged by runStep() carry the
// new caption.
void Dialog::setCaption(const std::string& caption) {
    resource_.caption = caption;
    if (hwnd_) setWindowText(hwnd_, caption);
}

std::string Dialog::caption() const { return resource_.caption; }

// The first result stands: after endDialog(IDOK), a later cancel changes nothing. It destroys
// nothing, so a handler can go on using the dialog after calling it; a modal loop notices ended_
// when the handler returns.
void Dialog::endDialog(int result) {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    if (!modal_ && hwnd_) showWindow(hwnd_, SW_HIDE);  // a modeless dialog stays until destroy()
}

// ---- the user ----

void Dialog::moveFocus(int id) {
    if (focus_ == id) return;
    const int left = focus_;
    // Stored before the notification, so a handler that moves the focus again does not make the
    // same edit report its loss twice.
    focus_ = id;
    const Control* c = control(left);
    if (c && c->tmpl.kind == ControlKind::Edit) notify(left, EN_KILLFOCUS);
}

void Dialog::userClick(int id) {
    const Control* c = control(id);
    if (!c || !c->visible || !c->enabled) return;
    moveFocus(id);
    // The handler for the lost focus may have ended the dialog, or hidden or disabled this
    // control; press() checks the latter two again.
    if (!ended_) press(id);
}

// The state changes before BN_CLICKED is sent, so the handler reads the new value. Kinds other
// than buttons, check boxes and radio buttons send nothing.
void Dialog::press(int id) {
    Control* c = control(id);
    if (!c || !c->visible || !c->enabled) return;
    switch (c->tmpl.kind) {
        case ControlKind::CheckBox: c->checked = !c->checked; break;
        case ControlKind::RadioButton: {
            // The radio buttons next to each other in the template are one group.
            const auto self = c - controls_.data();
            // Widens from the pressed button in both directions until another kind of control
            // stops it. For radio, radio, button, radio, pressing the second covers the first two
            // and leaves the last one checked or not, as it was.
            auto first = self, last = self;
            while (first > 0 && controls_[first - 1].tmpl.kind == ControlKind::RadioButton) --first;
            while (last + 1 < static_cast<long>(controls_.size()) &&
                   controls_[last + 1].tmpl.kind == ControlKind::RadioButton)
                ++last;
            for (auto i = first; i <= last; ++i) controls_[i].checked = i == self;
            break;
        }
        case ControlKind::Button: break;
        default: return;
    }
    changed();
    notify(id, BN_CLICKED);
}

void Dialog::userSelect(int id, int index) {
    Control* c = control(id);
    if (!c || !c->visible || !c->enabled || !isList(c->tmpl.kind)) return;
    moveFocus(id);
    // Looked up and tested afresh, because the handler run by moveFocus() may have ended the
    // dialog. The index is checked after it too, since that handler may have changed the rows.
    if (ended_ || !(c = control(id))) return;
    if (index < 0 || index >= static_cast<int>(c->items.size())) return;
    const bool multiSelect = c->tmpl.kind == ControlKind::ListBox && (c->tmpl.style & control_style::MultiSelect);
    // In a multi-select list each click toggles its row and is reported, and the row becomes the
    // current selection even when toggled off. Elsewhere, choosing the current row again sends
    // nothing.
    if (multiSelect) {
        c->selected[index] = !c->selected[index];
    } else if (index == c->selection) {
        return;
    }
    c->selection = index;
    changed();
    switch (c->tmpl.kind) {
        case ControlKind::ListBox:
            // A list box reports only when its template asks for it; combo boxes and list views do
            // so regardless.
            if (c->tmpl.style & control_style::Notify) notify(id, LBN_SELCHANGE);
            break;
        case ControlKind::ComboBox: notify(id, CBN_SELCHANGE); break;
        default: notify(id, NM_CLICK); break;
    }
}

// A button takes this as a single click. A negative index acts on the row already selected, and a
// combo box selects without any double-click notification.
void Dialog::userDoubleClick(int id, int index) {
    Control* c = control(id);
    if (!c || !c->visible || !c->enabled) return;
    if (c->tmpl.kind == ControlKind::Button) {
        userClick(id);
        return;
    }
    if (!isList(c->tmpl.kind)) return;
    moveFocus(id);
    if (ended_ || !(c = control(id))) return;
    if (index >= 0) userSelect(id, index);  // the first click of the two selects
    // The selection handler may have emptied the list or deleted the row; with nothing selected
    // the double click is dropped.
    if (!(c = control(id)) || c->selection < 0) return;
    if (c->tmpl.kind == ControlKind::ListBox) {
        if (c->tmpl.style & control_style::Notify) notify(id, LBN_DBLCLK);
    } else if (c->tmpl.kind == ControlKind::ListView) {
        notify(id, NM_DBLCLK);
    }
}

// The text replaces the whole content, with the caret left at its end. A read-only edit is turned
// away before the focus moves, and an unchanged text is not reported.
void Dialog::userType(int id, const std::string& text) {
    Control* c = control(id);
    if (!c || !c->visible || !c->enabled || c->tmpl.kind != ControlKind::Edit) return;
    if (c->tmpl.style & control_style::ReadOnly) return;
    moveFocus(id);
    if (ended_ || !(c = control(id))) return;
    if (c->text == text) return;
    c->text = text;
    c->selStart = c->selEnd = static_cast<int>(text.size());
    changed();
    notify(id, EN_CHANGE);
}

void Dialog::userKey(int vk) {
    if (vk == VK_ESCAPE) {
        // Sent whether or not the template has a Cancel button, so Escape works in dialogs without
        // one.
        notify(IDCANCEL, BN_CLICKED);
        return;
    }
    if (vk != VK_RETURN) return;
    // The first default button decides. If it is hidden or disabled the key does nothing, and IDOK
    // is sent only when the template has no default button.
    for (const Control& c : controls_) {
        if (c.tmpl.kind == ControlKind::Button && (c.tmpl.style & control_style::Default)) {
            if (c.visible && c.enabled) press(c.tmpl.id);  // the focus stays where it is
            return;
        }
    }
    notify(IDOK, BN_CLICKED);
}

// Goes through WM_CLOSE, so the procedure sees the close itself before the Cancel it leads to.
void Dialog::userClose() {
    if (hwnd_) sendMessage(hwnd_, WM_CLOSE, 0, 0);
}

}  // namespace mv2::window
