/*
 * Draws a dialog's controls with Dear ImGui in a GL context of its own and turns mouse and
 * keyboard events into calls of the dialog's user actions. Events arrive through the window's raw
 * event sink and wait in a queue; a paint feeds them to ImGui, builds one or more frames from the
 * dialog's current control state and collects what the user did as closures. The closures run once
 * drawing is over and the caller's contexts are back. The control state stays in the dialog:
 * widgets work on copies, and a change shows only after the dialog has taken it over.
 */
#include "platform/window/dialog_view.h"

#include "platform/window/dialog.h"
#include "platform/window/window_api.h"

// Has to come before the GL header, which declares the functions themselves, and not just their
// pointer types, only when this is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_stdlib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mv2::window {
namespace {

// A control's text as shown: "&Stop Server" marks S as its access key; "&&" is an ampersand.
std::string shownText(const std::string& text) {
    // "&Stop" gives "Stop" and "A && B" gives "A & B"; a single ampersand at the end of the text
    // is dropped.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The GL context and Dear ImGui context current before a dialog draws, put back after.
class ContextGuard {
public:
    // The initialisers read the current contexts before the body switches them, so the destructor
    // has the outer ones to go back to. Guards can therefore nest.
    ContextGuard(SDL_Window* window, SDL_GLContext gl, ImGuiContext* imgui)
        : window_(SDL_GL_GetCurrentWindow()), gl_(SDL_GL_GetCurrentContext()), imgui_(ImGui::GetCurrentContext()) {
        SDL_GL_MakeCurrent(window, gl);
        ImGui::SetCurrentContext(imgui);
    }
    ~ContextGuard() {
        ImGui::SetCurrentContext(imgui_);
        // With no context current before, the dialog's own is released rather than left current
        // for whatever runs next.
        if (gl_) {
            SDL_GL_MakeCurrent(window_, gl_);
        } else {
            SDL_GL_MakeCurrent(nullptr, nullptr);
        }
    }

private:
    SDL_Window* window_;
    SDL_GLContext gl_;
    ImGuiContext* imgui_;
};

// Owns the GL context, the ImGui context and the textures made in them; the dialog, the window
// system and the SDL window are only referred to and must outlive the view. start() must succeed
// before the first paint().
class ImGuiDialogView final : public DialogView {
public:
    ImGuiDialogView(Dialog& dialog, WindowSystem& system, SDL_Window* window, SDL_GLContext gl)
        : dialog_(dialog), system_(system), hwnd_(dialog.hwnd()), window_(window), gl_(gl) {}

    bool start() {
        // There is no ImGui context to pass yet; the guard is here to remember the outer one and
        // restore it on return.
        ContextGuard guard(window_, gl_, nullptr);
        imgui_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(imgui_);
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither reads nor writes its settings file.
        io.IniFilename = nullptr;
        // A cursor that does not blink stays visible in whichever frame was drawn last.
        io.ConfigInputTextCursorBlink = false;
        // Pairs of ImGui key and SDL scancode. The letters are those that text fields use with
        // Ctrl to select all, copy, paste, cut, redo and undo.
        const int keys[][2] = {
            {ImGuiKey_Tab, SDL_SCANCODE_TAB},
            {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
            {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},
            {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
            {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
            {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
            {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN},
            {ImGuiKey_Home, SDL_SCANCODE_HOME},
            {ImGuiKey_End, SDL_SCANCODE_END},
            {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
            {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
            {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
            {ImGuiKey_Space, SDL_SCANCODE_SPACE},
            {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
            {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
            {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
            {ImGuiKey_A, SDL_SCANCODE_A},
            {ImGuiKey_C, SDL_SCANCODE_C},
            {ImGuiKey_V, SDL_SCANCODE_V},
            {ImGuiKey_X, SDL_SCANCODE_X},
            {ImGuiKey_Y, SDL_SCANCODE_Y},
            {ImGuiKey_Z, SDL_SCANCODE_Z},
        };
        // KeyMap holds indices into KeysDown, which applyInput() fills by scancode, so a key
        // missing from the table has no effect on ImGui's navigation or editing.
        for (const auto& k : keys) io.KeyMap[k[0]] = k[1];
        ImGui::StyleColorsLight();
        ImGui::GetStyle().WindowRounding = 0;
        // The result is kept so that the destructor shuts the renderer down only if it came up.
        started_ = ImGui_ImplOpenGL3_Init("#version 330 core");
        return started_;
    }

    ~ImGuiDialogView() override {
        // The sink holds a bare pointer to this view, so it goes first; no event can then reach a
        // view that is being taken apart.
        system_.setRawEventSink(hwnd_, nullptr);
        {
            // Textures and renderer objects belong to this GL context and can be deleted only
            // while it is current. The renderer's shutdown also needs the ImGui context, which is
            // therefore destroyed last.
            ContextGuard guard(window_, gl_, imgui_);
            for (const auto& [path, picture] : pictures_) {
                // A picture that did not load is remembered with texture 0 and has nothing to
                // delete.
                if (picture.texture) glDeleteTextures(1, &picture.texture);
            }
            for (const auto& [id, picture] : memoryPictures_) glDeleteTextures(1, &picture.texture);
            if (started_) ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext(imgui_);
        }
        // Outside the guard's block, when the outer context is current again.
        SDL_GL_DeleteContext(gl_);
    }

    // Only queues the event and asks for a repaint; ImGui sees it in the next paint(), when the
    // right contexts are current.
    void feed(const SDL_Event& event) {
        pending_.push_back(event);
        invalidateRect(hwnd_);
    }

    void paint() override {
        // Declared outside the guarded block so that the closures outlive it and run with the
        // caller's contexts restored.
        std::vector<std::function<void()>> actions;
        {
            ContextGuard guard(window_, gl_, imgui_);
            // A new ImGui window is hidden on its first frame; the first paint draws twice.
            int frames = firstPaint_ ? 2 : 1;
            firstPaint_ = false;
            // Each round takes input up to one press or release and draws it. The limit of 64
            // rounds bounds a single paint; events beyond it stay queued for the next one. A later
            // paint with just a mouse motion draws two frames: one that applies it and one that
            // shows its effect.
            for (int n = 0; n < 64 && (frames > 0 || !pending_.empty()); ++n) {
                applyInput(actions);
                frame(actions);
                if (frames > 0) --frames;
                // One more frame after the input, for what it changed (hover, an opened list).
                if (pending_.empty() && n == 0 && frames == 0) frames = 1;
            }
        }
        // The user's actions run last: each may end the dialog, so each first checks it is still there.
        Dialog* dialog = &dialog_;
        // A local copy, like the dialog pointer above, because an action may destroy the dialog
        // and this view with it; after that the loop must not touch a member.
        const HWND hwnd = hwnd_;
        for (auto& action : actions) {
            // Looking the window up again tells whether the dialog still exists. If an earlier
            // action ended it, the remaining closures hold dangling pointers and are dropped.
            if (Dialog::fromWindow(hwnd) != dialog) return;
            action();
        }
    }

private:
    // Applies queued input up to the first press or release, which needs a frame of its own.
    void applyInput(std::vector<std::function<void()>>& actions) {
        // ImGui compares the button and key state of one frame with that of the frame before. If a
        // press and its release were applied together, the button would be up in both frames and
        // the click would be lost, so the function returns after either. Motion, wheel and text
        // can share a frame with what follows them.
        ImGuiIO& io = ImGui::GetIO();
        while (!pending_.empty()) {
            const SDL_Event e = pending_.front();
            pending_.pop_front();
            switch (e.type) {
                case SDL_MOUSEMOTION: io.MousePos = ImVec2(float(e.motion.x), float(e.motion.y)); break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    // The event's own position is used, so the press lands in the right place even
                    // if no motion came before it.
                    io.MousePos = ImVec2(float(e.button.x), float(e.button.y));
                    // ImGui numbers left 0, right 1 and middle 2; every other button counts as
                    // middle here.
                    const int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                    io.MouseDown[b] = e.type == SDL_MOUSEBUTTONDOWN;
                    return;
                }
                // Added up, since several wheel events may fall into one frame; ImGui clears the
                // sum when the frame ends.
                case SDL_MOUSEWHEEL: io.MouseWheel += e.wheel.preciseY; break;
                case SDL_TEXTINPUT: io.AddInputCharactersUTF8(e.text.text); break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    const bool down = e.type == SDL_KEYDOWN;
                    const int sc = e.key.keysym.scancode;
                    // The scancode is used as an array index, so one outside KeysDown is skipped.
                    if (sc >= 0 && sc < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[sc] = down;
                    // The modifiers come from the state carried by the event, so they are right
                    // even if the modifier's own press went to another window.
                    io.KeyShift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
                    io.KeyCtrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
                    io.KeyAlt = (e.key.keysym.mod & KMOD_ALT) != 0;
                    // In an active multi-line edit Enter is a line break and must not press the
                    // default button. The flag comes from the last frame built, the one the user
                    // was typing into.
                    if (down && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && !multilineActive_) {
                        actions.push_back([this] { dialog_.userKey(VK_RETURN); });
                    } else if (down && sc == SDL_SCANCODE_ESCAPE) {
                        actions.push_back([this] { dialog_.userKey(VK_ESCAPE); });
                    }
                    return;
                }
                default: break;
            }
        }
    }

    void frame(std::vector<std::function<void()>>& actions) {
        ImGuiIO& io = ImGui::GetIO();
        int w = 0, h = 0, fw = 0, fh = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GL_GetDrawableSize(window_, &fw, &fh);
        // Layout and mouse positions are in window coordinates while the framebuffer may be finer:
        // a 400 wide window with an 800 wide drawable gets a scale of 2. A window of size zero
        // keeps the previous scale, which avoids a division by zero.
        io.DisplaySize = ImVec2(float(w), float(h));
        if (w > 0 && h > 0) io.DisplayFramebufferScale = ImVec2(float(fw) / w, float(fh) / h);
        const auto now = std::chrono::steady_clock::now();
        // ImGui needs a time step above zero, and frames drawn back to back in one paint can be
        // almost no time apart.
        io.DeltaTime = std::max(1e-4f, std::chrono::duration<float>(now - lastFrame_).count());
        lastFrame_ = now;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        build(actions);
        ImGui::Render();
        // The viewport is in framebuffer pixels, not window coordinates.
        glViewport(0, 0, fw, fh);
        glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window_);
    }

    void build(std::vector<std::function<void()>>& actions) {
        const ImGuiIO& io = ImGui::GetIO();
        // A single undecorated ImGui window covers the whole SDL window. With no padding and its
        // corner at 0, 0, a control's pixel rectangle can be used directly as the cursor position.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##dialog", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
        // Cleared for every frame and set again by drawControl() if a multi-line edit is still
        // active, so the flag falls when the edit is left or hidden.
        multilineActive_ = false;
        // A reference into the dialog, which holds through the loop because user actions, the ones
        // that could change the list, wait until drawing is done.
        const auto& controls = dialog_.controls();
        for (size_t i = 0; i < controls.size(); ++i) {
            const Dialog::Control& c = controls[i];
            if (!c.visible) continue;
            // Widget names such as "##edit" repeat between controls, and several statics may share
            // the id -1, so the position in the list is what keeps them apart.
            ImGui::PushID(static_cast<int>(i));
            ImGui::BeginDisabled(!c.enabled);
            drawControl(c, actions);
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::End();
        ImGui::PopStyleVar();
    }

    // Draws one control at its rectangle from the dialog's state. Whatever the user does to it
    // becomes a closure that captures values such as the id and the new text, never the control
    // itself, which may have changed by the time the closure runs.
    void drawControl(const Dialog::Control& c, std::vector<std::function<void()>>& actions) {
        const int id = c.tmpl.id;
        const float x = float(c.rect.left), y = float(c.rect.top);
        const ImVec2 size(float(c.rect.width()), float(c.rect.height()));
        const std::string label = shownText(c.text);
        ImGui::SetCursorPos(ImVec2(x, y));
        switch (c.tmpl.kind) {
            case ControlKind::Static: {
                // A font of its own is drawn at its size from the one face the
                // view has; a bold one twice, a pixel apart.
                const int dialogPoints = std::max(1, dialog_.resource().pointSize);
                // A 12-point font in an 8-point dialog is drawn at scale 1.5. The scale has to be
                // set before the text is measured, or centred and right-aligned text would be
                // misplaced.
                ImGui::SetWindowFontScale(c.font ? float(c.font->pointSize) / float(dialogPoints) : 1.f);
                ImGui::PushTextWrapPos(x + size.x);
                // Measured with the same wrap width as it is drawn with, so for wrapped text this
                // is the widest line.
                const float textWidth = ImGui::CalcTextSize(label.c_str(), nullptr, false, size.x).x;
                // Text 60 wide in a control 100 wide starts 20 in when centred and 40 in when
                // right-aligned. Text too wide for the control starts at its left edge. With both
                // styles set, Right takes effect.
                if (c.tmpl.style & control_style::Centre)
                    ImGui::SetCursorPosX(x + std::max(0.f, (size.x - textWidth) / 2));
                if (c.tmpl.style & control_style::Right) ImGui::SetCursorPosX(x + std::max(0.f, size.x - textWidth));
                // Kept because drawing the text moves the cursor, and the second pass of a bold
                // text starts from the same place.
                const ImVec2 at = ImGui::GetCursorPos();
                ImGui::TextUnformatted(label.c_str());
                if (c.font && c.font->bold) {
                    ImGui::SetCursorPos(ImVec2(at.x + 1, at.y));
                    ImGui::TextUnformatted(label.c_str());
                }
                ImGui::PopTextWrapPos();
                // The scale belongs to the window and would otherwise carry over to the controls
                // that follow.
                ImGui::SetWindowFontScale(1.f);
                break;
            }
            case ControlKind::Edit: {
                // ImGui edits this copy; the dialog learns of the change through userType().
                std::string text = c.text;
                ImGuiInputTextFlags flags = 0;
                if (c.tmpl.style & control_style::Password) flags |= ImGuiInputTextFlags_Password;
                if (c.tmpl.style & control_style::ReadOnly) flags |= ImGuiInputTextFlags_ReadOnly;
                bool edited = false;
                if (c.tmpl.style & control_style::Multiline) {
                    edited = ImGui::InputTextMultiline("##edit", &text, size, flags);
                    if (ImGui::IsItemActive()) multilineActive_ = true;
                } else {
                    ImGui::SetNextItemWidth(size.x);
                    edited = ImGui::InputText("##edit", &text, flags | ImGuiInputTextFlags_AutoSelectAll);
                }
                // Passes on the whole new text, not the keystroke.
                if (edited) actions.push_back([this, id, text] { dialog_.userType(id, text); });
                break;
            }
            case ControlKind::Button:
                // The part after "##" is not shown but counts towards the widget's identity, so a
                // button without text still has a name.
                if (ImGui::Button((label + "##button").c_str(), size))
                    actions.push_back([this, id] { dialog_.userClick(id); });
                break;
            case ControlKind::CheckBox: {
                // The toggled copy is thrown away. The dialog decides what the click does, and the
                // next frame shows its answer.
                bool checked = c.checked;
                if (ImGui::Checkbox((label + "##check").c_str(), &checked))
                    actions.push_back([this, id] { dialog_.userClick(id); });
                break;
            }
            case ControlKind::RadioButton:
                if (ImGui::RadioButton((label + "##radio").c_str(), c.checked))
                    actions.push_back([this, id] { dialog_.userClick(id); });
                break;
            case ControlKind::GroupBox: {
                ImDrawList* draw = ImGui::GetWindowDrawList();
                const ImVec2 origin = ImGui::GetWindowPos();
                // The frame starts half a text line down, so that the title sits on its top edge.
                // Draw lists use screen coordinates, hence the window origin added to each corner.
                const float top = y + ImGui::GetTextLineHeight() / 2;
                draw->AddRect(ImVec2(origin.x + x, origin.y + top),
                              ImVec2(origin.x + x + size.x, origin.y + y + size.y),
                              ImGui::GetColorU32(ImGuiCol_Border));
                ImGui::SetCursorPos(ImVec2(x + 6, y));
                ImGui::TextUnformatted(label.c_str());
                break;
            }
            case ControlKind::ProgressBar: {
                const float span = float(c.high - c.low);
                // With a range of 0 to 200, position 50 fills a quarter. An empty or reversed
                // range draws an empty bar, and the empty text keeps ImGui from printing a
                // percentage.
                ImGui::ProgressBar(span > 0 ? float(c.position - c.low) / span : 0.f, size, "");
                break;
            }
            case ControlKind::ListBox:
                if (ImGui::BeginListBox("##list", size)) {
                    for (size_t row = 0; row < c.items.size(); ++row) rowSelectable(c, row, 0, actions);
                    ImGui::EndListBox();
                }
                break;
            case ControlKind::ComboBox: {
                ImGui::SetNextItemWidth(size.x);
                // A selection of -1 shows an empty box; any other value must be a valid row that
                // has at least one text.
                const char* preview = c.selection >= 0 ? c.items[c.selection][0].c_str() : "";
                if (ImGui::BeginCombo("##combo", preview)) {
                    for (size_t row = 0; row < c.items.size(); ++row) rowSelectable(c, row, 0, actions);
                    ImGui::EndCombo();
                }
                break;
            }
            case ControlKind::Picture: {
                const ImVec2 origin = ImGui::GetWindowPos();
                const ImVec2 topLeft(origin.x + x, origin.y + y), bottomRight(topLeft.x + size.x, topLeft.y + size.y);
                // A picture set in memory takes precedence over the control's text as a file path.
                if (c.picture) {
                    // The crop is in fractions of the picture: left 0.25 with width 0.5 shows the
                    // part from 0.25 to 0.75, stretched over the control.
                    const auto [left, top, width, height] = c.picture->crop;
                    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(memoryTexture(c))), size,
                                 ImVec2(left, top), ImVec2(left + width, top + height));
                } else if (const GLuint texture = pictureTexture(c.text)) {
                    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), size);
                }
                // A raised frame: light above and left, dark below and right.
                ImDrawList* draw = ImGui::GetWindowDrawList();
                draw->AddLine(topLeft, ImVec2(bottomRight.x, topLeft.y), IM_COL32(255, 255, 255, 255));
                draw->AddLine(topLeft, ImVec2(topLeft.x, bottomRight.y), IM_COL32(255, 255, 255, 255));
                draw->AddLine(ImVec2(topLeft.x, bottomRight.y), bottomRight, IM_COL32(128, 128, 128, 255));
                draw->AddLine(ImVec2(bottomRight.x, topLeft.y), bottomRight, IM_COL32(128, 128, 128, 255));
                break;
            }
            case ControlKind::ListView: {
                // ImGui tables need at least one column, so a list view without any still shows
                // the first text of each row.
                const int columns = std::max<int>(1, static_cast<int>(c.columns.size()));
                const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg |
                                              ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                                              ImGuiTableFlags_SizingFixedFit;
                if (ImGui::BeginTable("##table", columns, flags, size)) {
                    for (const auto& [title, width] : c.columns)
                        ImGui::TableSetupColumn(title.c_str(), ImGuiTableColumnFlags_WidthFixed, float(width));
                    if (!c.columns.empty()) ImGui::TableHeadersRow();
                    for (size_t row = 0; row < c.items.size(); ++row) {
                        ImGui::TableNextRow();
                        ImGui::TableSetColumnIndex(0);
                        // Spanning all columns lets a click anywhere in the row select it.
                        rowSelectable(c, row, ImGuiSelectableFlags_SpanAllColumns, actions);
                        // Starts at 1 because the selectable has drawn the first text. A row
                        // shorter than the header leaves cells blank, and texts beyond the last
                        // column are not shown.
                        for (int col = 1; col < columns && col < static_cast<int>(c.items[row].size()); ++col) {
                            ImGui::TableSetColumnIndex(col);
                            ImGui::TextUnformatted(c.items[row][col].c_str());
                        }
                    }
                    ImGui::EndTable();
                }
                break;
            }
        }
    }

    // One clickable row, shared by list boxes, combo boxes and list views. The row must hold at
    // least one text, as the first serves as its label.
    void rowSelectable(const Dialog::Control& c, size_t row, ImGuiSelectableFlags flags,
                       std::vector<std::function<void()>>& actions) {
        const int id = c.tmpl.id, index = static_cast<int>(row);
        // Rows may have equal texts, so the index tells them apart.
        ImGui::PushID(index);
        // A multi-select list keeps a flag for each row, and a row past the end of the flags
        // counts as not selected; other lists compare with the single selection.
        const bool highlighted = c.tmpl.style & control_style::MultiSelect ? row < c.selected.size() && c.selected[row]
                                                                           : c.selection == index;
        if (ImGui::Selectable(c.items[row][0].c_str(), highlighted, flags | ImGuiSelectableFlags_AllowDoubleClick)) {
            // Selectable() reports single and double clicks alike. The first click of a pair goes
            // out as userSelect(), the second as userDoubleClick().
            if (ImGui::IsMouseDoubleClicked(0)) {
                actions.push_back([this, id, index] { dialog_.userDoubleClick(id, index); });
            } else {
                actions.push_back([this, id, index] { dialog_.userSelect(id, index); });
            }
        }
        ImGui::PopID();
    }

    // The texture of a picture file, loaded on first use (0 when it does not load).
    GLuint pictureTexture(const std::string& path) {
        if (path.empty()) return 0;
        auto found = pictures_.find(path);
        // A failed load is found here too, as texture 0, so the file is tried and the failure
        // logged just once. A file that changes on disk later is not read again.
        if (found != pictures_.end()) return found->second.texture;
        Picture picture;
        if (SDL_Surface* loaded = SDL_LoadBMP(path.c_str())) {
            // On a little-endian machine this format lies in memory as the bytes R, G, B, A, which
            // is the order GL_RGBA with unsigned bytes reads.
            if (SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0)) {
                glGenTextures(1, &picture.texture);
                glBindTexture(GL_TEXTURE_2D, picture.texture);
                // The default minifying filter expects mipmaps; without this setting the texture
                // would be incomplete and not show the picture.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                // SDL may pad its rows. The pitch is in bytes and GL counts pixels of four bytes,
                // hence the division.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
                // Put back because memoryTexture() uploads rows without padding in the same
                // context.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                SDL_FreeSurface(rgba);
            }
            SDL_FreeSurface(loaded);
        } else {
            system_.log("picture \"" + path + "\" does not load: " + SDL_GetError());
        }
        pictures_.emplace(path, picture);
        return picture.texture;
    }

    // The texture of a control's picture in memory, made again when another was set.
    GLuint memoryTexture(const Dialog::Control& c) {
        // The first use creates an entry with texture 0. Picture controls need distinct ids, since
        // those with the same id would share one texture.
        MemoryPicture& m = memoryPictures_[c.tmpl.id];
        if (m.texture && m.serial == c.pictureSerial) return m.texture;
        // A changed picture is uploaded into the existing texture, so replacing pictures often
        // does not pile up textures.
        if (!m.texture) glGenTextures(1, &m.texture);
        glBindTexture(GL_TEXTURE_2D, m.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The pixel data must hold width * height * 4 bytes.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, c.picture->width, c.picture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     c.picture->rgba.data());
        m.serial = c.pictureSerial;
        return m.texture;
    }

    struct Picture {
        GLuint texture = 0;
    };
    struct MemoryPicture {
        GLuint texture = 0;
        unsigned serial = 0;
    };

    Dialog& dialog_;
    WindowSystem& system_;
    // Kept apart from the dialog so that paint() can ask whether the window still belongs to it.
    HWND hwnd_;
    SDL_Window* window_;
    SDL_GLContext gl_;
    ImGuiContext* imgui_ = nullptr;
    bool started_ = false;
    bool firstPaint_ = true;
    bool multilineActive_ = false;
    std::deque<SDL_Event> pending_;
    std::map<std::string, Picture> pictures_;
    std::map<int, MemoryPicture> memoryPictures_;  // by control id
    std::chrono::steady_clock::time_point lastFrame_ = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<DialogView> DialogView::create(Dialog& dialog, WindowSystem& system) {
    SDL_Window* window = system.sdlWindow(dialog.hwnd());
    if (!window) return nullptr;
    // Creating a context makes it current, so the caller's is noted first and restored below,
    // whether or not the creation worked.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (previous) {
        SDL_GL_MakeCurrent(previousWindow, previous);
    } else {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    if (!gl) {
        system.log(std::string("no GL context for a dialog: ") + SDL_GetError());
        return nullptr;
    }
    // The view owns the GL context from here on; if start() fails, its destructor deletes it.
    auto view = std::make_unique<ImGuiDialogView>(dialog, system, window, gl);
    if (!view->start()) return nullptr;
    ImGuiDialogView* raw = view.get();
    // Installed last, so that events reach only a view that has started. The bare pointer holds
    // because the destructor removes the sink.
    system.setRawEventSink(dialog.hwnd(), [raw](const SDL_Event& event) { raw->feed(event); });
    return view;
}

}  // namespace mv2::window
