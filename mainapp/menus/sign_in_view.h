/*
 * Declares the call that draws the sign-in page for one frame.
 */
#pragma once

#include "mainapp/menus/menu_widgets.h"
#include "mainapp/menus/sign_in_page.h"

namespace mv2::menus {

void DrawSignInPage(SignInPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);

}  // namespace mv2::menus
