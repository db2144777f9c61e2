#pragma once

#include "mainapp/menus/menu_request.h"
#include "mainapp/menus/menu_values.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace mv2::menus {

// Where the menus write what they refuse.
using MenuLog = std::function<void(const std::string&)>;
// `log`, or a log that writes to stderr when it is empty.
MenuLog LogOrStderr(MenuLog log);

// A message box the program asked for ("messageBox"): shown over the page until closed.
struct MenuMessageBox {
    std::string icon;  // "error", "warning", "info" or empty
    std::string title;
    std::string message;
};

// The main movie's state apart from its drawing: the values the program sent, the
// page shown, the message boxes waiting, and the requests going out. Pages read the
// values and act through it.
class MenuSession {
public:
    MenuSession(menuhost::FlashCallSink sink, MenuLog log);

    // Applies a message of dataUpdates from the program. A text that is no such
    // message is refused whole, with a log line, and changes nothing.
    bool applyMessage(std::string_view text);

    // The request "bootComplete", sent once.
    void boot();
    bool booted() const { return booted_; }

    const MenuValues& values() const { return values_; }
    void send(const MenuRequest& request) const { requests_.send(request); }

    const std::string& page() const { return page_; }
    // The rider opens a page: the page is shown and the program told ("navigate").
    void goTo(std::string_view page);

    // "gotoStaging": "host" or "join", empty until the staging room opened.
    const std::string& stagingMode() const { return stagingMode_; }

    const MenuMessageBox* messageBox() const { return boxes_.empty() ? nullptr : &boxes_.front(); }
    void closeMessageBox();

private:
    void apply(const UpdateNode& update);

    RequestSink requests_;
    MenuLog log_;
    MenuValues values_;
    std::string page_;
    std::string stagingMode_;
    std::deque<MenuMessageBox> boxes_;
    bool booted_ = false;
};

}  // namespace mv2::menus
