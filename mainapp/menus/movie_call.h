#pragma once

#include "mainapp/menus/menu_session.h"

#include <string>
#include <string_view>

namespace mv2::menus {

// A movie's answer to a call from the program: "sendToActionScript" with a text of
// dataUpdates goes to the session; anything else (no invoke, another function, no
// text) is logged and answered "<string>failed</string>", as is a text the session refuses.
std::string AnswerMovieCall(std::string_view invokeXml, MenuSession& session, const MenuLog& log);

}  // namespace mv2::menus
