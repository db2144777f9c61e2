#pragma once

#include "platform/menuhost/menu_movie.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::menus {

// Where the last frame drew the movie's windows and the widgets that react to the
// pointer, in the control's pixels: the pointer-over-menu test, and where a
// scripted click lands.
class ScreenMap {
public:
    struct Area {
        std::string id;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };

    void clear() { widgets_.clear(), windows_.clear(); }
    // The widget ImGui drew last, under `id`.
    void addLastItem(std::string id);
    void add(std::string id, float x0, float y0, float x1, float y1);
    // The window being drawn.
    void addCurrentWindow();

    const Area* find(std::string_view id) const;
    bool isOverWindow(float x, float y) const;
    const std::vector<Area>& widgets() const { return widgets_; }

private:
    std::vector<Area> widgets_;
    std::vector<Area> windows_;
};

// The widgets the pages are made of. Texts from the program are shown as they
// stand (never as a format or as part of a widget's id); each reactive widget is
// recorded in the map under its id.
class MenuDrawer {
public:
    explicit MenuDrawer(ScreenMap& screen) : screen_(screen) {}

    // A page's window over the whole frame, with its heading; every Begin has its End.
    void beginPage(const menuhost::MovieFrame& frame, std::string_view heading);
    void endPage();

    bool button(const char* label, bool enabled = true);
    // A row of a list, recorded as "<list>#<index>".
    bool row(std::string_view list, int index, std::string_view text, bool selected);
    // A checkbox showing `value`; true when the rider changed it (to !value).
    bool checkbox(const char* label, bool value);
    // A text field showing `shown`; while the rider edits it, it keeps the draft, and
    // when they leave it after an edit the draft is `committed` and true returned.
    bool editText(const char* label, const std::string& shown, std::string& committed, bool password = false);
    void text(std::string_view text);
    void heading(std::string_view text);
    // A choice among labelled entries, as a combo (its entries recorded as "<label>#<index>");
    // returns the index chosen this frame, -1 otherwise.
    int choice(const char* label, const std::vector<std::string>& entries, int current);

    ScreenMap& screen() { return screen_; }
    // Scales the current window's text as the page's (popups and boxes are windows of their own).
    void scaleText() const;

private:
    struct Draft {
        std::string text;
        bool editing = false;
    };
    ScreenMap& screen_;
    float textScale_ = 1.0f;            // of the page drawn now
    std::map<unsigned, Draft> drafts_;  // by ImGui id
};

}  // namespace mv2::menus
