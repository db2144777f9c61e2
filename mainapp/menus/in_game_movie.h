#pragma once

#include "mainapp/menus/in_game_items.h"
#include "mainapp/menus/menu_session.h"
#include "mainapp/menus/screen_movie.h"

#include <string>
#include <string_view>
#include <vector>

namespace mv2::menus {

// The movie of an in-game item: its buttons over the ride, in the item's own frame.
// It offers "sendToActionScript" as every movie does (the program sends the items
// nothing today; a text is checked and refused as the main movie refuses it).
class InGameMovie final : public ScreenMovie {
public:
    InGameMovie(menuhost::FlashCallSink sink, MenuLog log, std::vector<InGameItem::Button> buttons);

    std::string callFunction(std::string_view invokeXml) override;
    void draw(const menuhost::MovieFrame& frame) override;

    const InGameItem& item() const { return item_; }

private:
    MenuLog log_;
    MenuSession session_;
    InGameItem item_;
};

}  // namespace mv2::menus
