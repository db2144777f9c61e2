#pragma once

#include "mainapp/menus/menu_session.h"

#include <vector>

namespace mv2::menus {

// An in-game item's buttons over the ride: each sends one request. The collapsed
// item opens the menu ("expandInGameUI"); the menu's choices close it again.
class InGameItem {
public:
    struct Button {
        const char* label;
        const char* request;
    };

    InGameItem(MenuSession& session, std::vector<Button> buttons) : session_(session), buttons_(std::move(buttons)) {}

    const std::vector<Button>& buttons() const { return buttons_; }
    void press(int index);

private:
    MenuSession& session_;
    std::vector<Button> buttons_;
};

// The items' movie files, as InGameUIConfig.xml names them.
inline constexpr char kInGameButtonFile[] = "InGameMenuButton.swf";
inline constexpr char kInGameMenuFile[] = "InGameMenu.swf";

std::vector<InGameItem::Button> InGameButtonButtons();
std::vector<InGameItem::Button> InGameMenuButtons();

}  // namespace mv2::menus
