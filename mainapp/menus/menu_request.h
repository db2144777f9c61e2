#pragma once

#include "platform/menuhost/menu_movie.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv2::menus {

// A message from the menus to the program: a requestAction (a command) or a
// dataUpdate (a changed setting), with its values as <param name value/> children
// and, for lists the program reads as child elements (the pacers, the heart-rate
// zones), elements of their own. Values are escaped; names from the network go
// back as they came.
class MenuRequest {
public:
    static MenuRequest Action(std::string id) { return MenuRequest("requestAction", std::move(id)); }
    static MenuRequest Update(std::string id) { return MenuRequest("dataUpdate", std::move(id)); }

    MenuRequest& param(std::string name, std::string value);
    MenuRequest& param(std::string name, const char* value) { return param(std::move(name), std::string(value)); }
    MenuRequest& param(std::string name, bool value) { return param(std::move(name), value ? "true" : "false"); }
    MenuRequest& param(std::string name, int value) { return param(std::move(name), std::to_string(value)); }
    // An element `tag` with the attributes in order.
    MenuRequest& element(std::string tag, std::vector<std::pair<std::string, std::string>> attributes);

    const std::string& id() const { return id_; }
    std::string text() const;

private:
    MenuRequest(std::string kind, std::string id) : kind_(std::move(kind)), id_(std::move(id)) {}

    struct Element {
        std::string tag;
        std::vector<std::pair<std::string, std::string>> attributes;
    };
    std::string kind_;
    std::string id_;
    std::vector<Element> children_;
};

// A number as the menus write it for the program: fixed point with `decimals` digits.
std::string FormatNumber(double value, int decimals);

// Where a movie's requests go: "sendToExternal" with the request text as its one
// string argument, through the movie's FlashCallSink.
class RequestSink {
public:
    explicit RequestSink(menuhost::FlashCallSink sink) : sink_(std::move(sink)) {}
    void send(const MenuRequest& request) const;

private:
    menuhost::FlashCallSink sink_;
};

}  // namespace mv2::menus
