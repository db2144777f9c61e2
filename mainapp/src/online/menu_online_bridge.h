#pragma once

#include "mainapp/src/online/online_menus.h"

namespace mv2::mainapp {

class MenuInterface;

// The online-session manager's menus on the program's menu pages: message boxes and
// data updates written by the menus' writer (which escapes every value), requests
// injected as if a page had sent them.
class MenuOnlineBridge final : public OnlineMenus {
public:
    explicit MenuOnlineBridge(MenuInterface& menus) : menus_(menus) {}

    void ShowMessageBox(const std::string& text, const std::string& title, int icon) override;
    bool MenusStarted() const override;
    void SendArray(std::string_view id, const std::vector<MenuItem>& items) override;
    void SendString(std::string_view id, std::string_view value) override;
    void SendInt(std::string_view id, int value) override;
    void DispatchRequest(const std::string& xml) override;

    // One array update as the writer lays it out.
    static std::string FormatArray(std::string_view id, const std::vector<MenuItem>& items);

private:
    MenuInterface& menus_;
};

}  // namespace mv2::mainapp
