#pragma once

#include "mainapp/src/online/online_menus.h"

namespace mv2::mainapp {

// What the online-session manager shows on a dedicated server, which has no menus:
// its message boxes are the window layer's (a log line without a display), and the
// updates meant for the menus go nowhere.
class ServerOnlineMenus final : public OnlineMenus {
public:
    void ShowMessageBox(const std::string& text, const std::string& title, int icon) override;
    bool MenusStarted() const override { return false; }
    void SendArray(std::string_view, const std::vector<MenuItem>&) override {}
    void SendString(std::string_view, std::string_view) override {}
    void SendInt(std::string_view, int) override {}
    void DispatchRequest(const std::string&) override {}
};

}  // namespace mv2::mainapp
