/*
 * Draws the rider and pacer pages for one frame and passes the rider's input on.
 */
#pragma once

#include "mainapp/menus/menu_widgets.h"
#include "mainapp/menus/rider_page.h"

namespace mv2::menus {

void DrawRiderPage(RiderPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);
void DrawPacerPage(PacerPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);

}  // namespace mv2::menus
