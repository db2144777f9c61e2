#pragma once

#include "mainapp/menus/menu_widgets.h"
#include "platform/menuhost/menu_movie.h"

namespace mv2::menus {

// A movie that knows where its last frame drew its windows and widgets: the pointer
// is over the movie where one of its windows lies.
class ScreenMovie : public menuhost::MenuMovie {
public:
    bool isPointOver(int x, int y) const override {
        return screen_.isOverWindow(static_cast<float>(x), static_cast<float>(y));
    }
    const ScreenMap& screen() const { return screen_; }

protected:
    ScreenMap screen_;
};

}  // namespace mv2::menus
