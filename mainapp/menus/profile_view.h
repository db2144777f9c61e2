/*
 * Draws the profiles page for one frame and applies the rider's input.
 */
#pragma once

#include "mainapp/menus/menu_widgets.h"
#include "mainapp/menus/profile_page.h"

namespace mv2::menus {

void DrawProfilePage(ProfilePage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);

}  // namespace mv2::menus
