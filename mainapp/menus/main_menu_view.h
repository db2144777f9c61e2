#pragma once

#include "mainapp/menus/main_menu_page.h"
#include "mainapp/menus/menu_widgets.h"

namespace mv2::menus {

void DrawSplashPage(SplashPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);
void DrawMainMenu(MainMenuPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);
void DrawLoadingPage(const LoadingPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);
// Over whatever page is shown, while the program's box waits.
void DrawMessageBox(MenuSession& session, MenuDrawer& draw, const menuhost::MovieFrame& frame);

}  // namespace mv2::menus
