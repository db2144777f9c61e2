/*
 * Passes a message box on to the window layer with a single OK button and no owner window; an icon
 * value other than IconError shows as information.
 */
#include "mainapp/src/server/server_online_menus.h"

#include "platform/window/message_box.h"

namespace mv2::mainapp {

void ServerOnlineMenus::ShowMessageBox(const std::string& text, const std::string& title, int icon) {
    const mv2::window::UINT type = icon == IconError ? mv2::window::MB_ICONERROR : mv2::window::MB_ICONINFORMATION;
    mv2::window::messageBox(nullptr, text, title, mv2::window::MB_OK | type);
}

}  // namespace mv2::mainapp
