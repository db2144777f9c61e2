/*
 * Supplies the button lists of the collapsed item and the opened menu, and sends the pressed
 * button's request, ignoring positions outside the list.
 */
#include "mainapp/menus/in_game_items.h"

namespace mv2::menus {

void InGameItem::press(int index) {
    if (index >= 0 && index < static_cast<int>(buttons_.size()))
        session_.send(MenuRequest::Action(buttons_[index].request));
}

std::vector<InGameItem::Button> InGameButtonButtons() { return {{"Menu", "expandInGameUI"}}; }

std::vector<InGameItem::Button> InGameMenuButtons() {
    return {{"Male rider", "switchToMale"}, {"Female rider", "switchToFemale"}};
}

}  // namespace mv2::menus
