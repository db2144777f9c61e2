/*
 * Declares the drawing of the course page, clicks included.
 */
#pragma once

#include "mainapp/menus/course_page.h"
#include "mainapp/menus/menu_widgets.h"

namespace mv2::menus {

void DrawCoursePage(CoursePage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);

}  // namespace mv2::menus
