/*
 * Declares the call that draws the settings page for one frame.
 */
#pragma once

#include "mainapp/menus/menu_widgets.h"
#include "mainapp/menus/settings_page.h"

namespace mv2::menus {

void DrawSettingsPage(SettingsPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);

}  // namespace mv2::menus
