/*
 * Declares the drawing of the equipment page, clicks included.
 */
#pragma once

#include "mainapp/menus/equipment_page.h"
#include "mainapp/menus/menu_widgets.h"

namespace mv2::menus {

void DrawEquipmentPage(EquipmentPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);

}  // namespace mv2::menus
