#pragma once

#include "mainapp/menus/main_menu_page.h"
#include "mainapp/menus/menu_session.h"
#include "mainapp/menus/screen_movie.h"

#include <string>
#include <string_view>

namespace mv2::menus {

// The main movie ("TestShell.swf"): the program's menu pages. It offers the
// function "sendToActionScript" (one string argument holding dataUpdates) and sends
// "bootComplete" from its first frame, once the host draws it.
class TestShellMovie final : public ScreenMovie {
public:
    TestShellMovie(menuhost::FlashCallSink sink, MenuLog log);

    std::string callFunction(std::string_view invokeXml) override;
    void draw(const menuhost::MovieFrame& frame) override;

    const MenuSession& session() const { return session_; }
    const MainMenuPage& mainMenu() const { return mainMenu_; }
    const LoadingPage& loading() const { return loading_; }

private:
    void drawPage(MenuDrawer& draw, const menuhost::MovieFrame& frame);

    MenuLog log_;
    MenuSession session_;
    SplashPage splash_;
    MainMenuPage mainMenu_;
    LoadingPage loading_;
};

}  // namespace mv2::menus
