/*
 * Draws the menus' widgets with Dear ImGui and records their rectangles in a ScreenMap, where an
 * area can be found by id and a point tested against the windows. beginPage() opens a window that
 * fills the frame and sets the text scale; the widgets follow, and endPage() must close it. A
 * widget call submits its item, records the area and reports the rider's input, while the caller
 * keeps the value itself. Text being typed is the exception: it is held here as a draft between
 * frames.
 */
#include "mainapp/menus/menu_widgets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

namespace mv2::menus {

namespace {

// Text is drawn at a size that stays readable as the window grows past the menus' 960 x 600 frame.
float fontScale(const menuhost::MovieFrame& frame) {
    // The tighter direction decides: 1920 x 900 gives min(2, 1.5) = 1.5, and so a scale of 2.25.
    // The scale stops growing once the fit reaches 2.
    const float fit = std::min(static_cast<float>(frame.width) / 960.0f, static_cast<float>(frame.height) / 600.0f);
    return std::clamp(fit * 1.5f, 1.0f, 3.0f);
}

}  // namespace

// Call it before another item is submitted, since ImGui keeps the rectangle of the last item
// alone.
void ScreenMap::addLastItem(std::string id) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    widgets_.push_back({std::move(id), min.x, min.y, max.x, max.y});
}

void ScreenMap::add(std::string id, float x0, float y0, float x1, float y1) {
    widgets_.push_back({std::move(id), x0, y0, x1, y1});
}

// Must run between Begin and End of the window it records.
void ScreenMap::addCurrentWindow() {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    windows_.push_back({"window", pos.x, pos.y, pos.x + size.x, pos.y + size.y});
}

// When an id was added twice, the first area wins.
const ScreenMap::Area* ScreenMap::find(std::string_view id) const {
    for (const Area& area : widgets_)
        if (area.id == id) return &area;
    return nullptr;
}

bool ScreenMap::isOverWindow(float x, float y) const {
    return std::any_of(windows_.begin(), windows_.end(), [&](const Area& a) { return a.contains(x, y); });
}

void MenuDrawer::beginPage(const menuhost::MovieFrame& frame, std::string_view heading) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(frame.width), static_cast<float>(frame.height)));
    // NoBringToFrontOnFocus keeps the page behind other windows, such as a message box, when it is
    // clicked.
    ImGui::Begin("##TestShell", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Set before the heading is drawn, and kept for windows opened later.
    textScale_ = fontScale(frame);
    scaleText();
    screen_.addCurrentWindow();
    this->heading(heading);
}

void MenuDrawer::endPage() { ImGui::End(); }

// ImGui holds this scale per window, so each popup or box must call it after its own Begin.
void MenuDrawer::scaleText() const { ImGui::SetWindowFontScale(textScale_); }

bool MenuDrawer::button(const char* label, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(label);
    if (!enabled) ImGui::EndDisabled();
    // Recorded while disabled too, so find() still gives the button's place.
    screen_.addLastItem(label);
    return pressed && enabled;
}

bool MenuDrawer::row(std::string_view list, int index, std::string_view shown, bool selected) {
    // The rows share the label "##row", so the index tells them apart; two lists in one window
    // need id scopes of their own.
    ImGui::PushID(index);
    // The label is the id alone: a name may hold "##" or "%", which must show as text.
    const bool pressed = ImGui::Selectable("##row", selected,
                                           ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap);
    // The area's id joins list and index: row 2 of "riders" is "riders#2".
    screen_.addLastItem(std::string(list) + "#" + std::to_string(index));
    ImGui::SameLine();
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopID();
    return pressed;
}

// ImGui flips the local copy of value, so on true the caller must store the opposite of what it
// passed.
bool MenuDrawer::checkbox(const char* label, bool value) {
    const bool changed = ImGui::Checkbox(label, &value);
    screen_.addLastItem(label);
    return changed;
}

// Returns true in the frame where the field loses focus after an edit, and sets committed just
// then. While the field is active the draft is kept, so a new shown value does not overwrite the
// typing; otherwise the draft follows shown.
bool MenuDrawer::editText(const char* label, const std::string& shown, std::string& committed, bool password) {
    Draft& draft = drafts_[ImGui::GetID(label)];
    if (!draft.editing) draft.text = shown;
    ImGui::SetNextItemWidth(320);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll;
    if (password) flags |= ImGuiInputTextFlags_Password;
    ImGui::InputText(label, &draft.text, flags);
    screen_.addLastItem(label);
    // Read after InputText, so it takes effect in the next frame: the draft then goes back to
    // shown, and the caller must have stored committed by that time.
    draft.editing = ImGui::IsItemActive();
    if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
    committed = draft.text;
    return true;
}

// Takes the end of the text explicitly, so the view needs no terminator, and a "%" is not read as
// a format.
void MenuDrawer::text(std::string_view shown) { ImGui::TextUnformatted(shown.data(), shown.data() + shown.size()); }

void MenuDrawer::heading(std::string_view shown) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.85f, 0.3f, 1.0f));
    text(shown);
    ImGui::PopStyleColor();
    ImGui::Separator();
}

// Returns the index picked in this frame, even if it is the current one, or -1 when none was.
int MenuDrawer::choice(const char* label, const std::vector<std::string>& entries, int current) {
    int chosen = -1;
    // A current index outside the list, such as -1, shows an empty preview.
    const char* preview = current >= 0 && current < static_cast<int>(entries.size()) ? entries[current].c_str() : "";
    // The combo's own frame, taken before an open combo makes its popup the last item.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    screen_.add(label, at.x, at.y, at.x + 320, at.y + ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(320);
    if (ImGui::BeginCombo(label, preview)) {
        // An open combo's list is a window of its own and does not take the page's scale.
        scaleText();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable("##entry", i == current)) chosen = i;
            screen_.addLastItem(std::string(label) + "#" + std::to_string(i));
            ImGui::SameLine();
            text(entries[i]);
            ImGui::PopID();
        }
        // EndCombo may be called only when BeginCombo returned true.
        ImGui::EndCombo();
    }
    return chosen;
}

}  // namespace mv2::menus
