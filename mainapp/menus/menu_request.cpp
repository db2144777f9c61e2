/*
 * Builds a request's XML text and hands it to the program through the movie's sink. param() and
 * element() append children in call order and return the request, so calls can be chained. text()
 * then writes the whole element, and RequestSink::send() wraps it in an invoke. Tags and attribute
 * names are written as given, so callers must pass valid XML names.
 */
#include "mainapp/menus/menu_request.h"

#include "platform/menuhost/external_interface.h"

#include <cstdio>

namespace mv2::menus {

namespace {

// Works in a single pass, so the ampersand of an entity it has just written is not escaped again.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

void appendAttributes(std::string& out, const std::vector<std::pair<std::string, std::string>>& attributes) {
    for (const auto& [name, value] : attributes) out += " " + name + "=\"" + escaped(value) + "\"";
}

}  // namespace

MenuRequest& MenuRequest::param(std::string name, std::string value) {
    return element("param", {{"name", std::move(name)}, {"value", std::move(value)}});
}

MenuRequest& MenuRequest::element(std::string tag, std::vector<std::pair<std::string, std::string>> attributes) {
    children_.push_back({std::move(tag), std::move(attributes)});
    return *this;
}

std::string MenuRequest::text() const {
    std::string out = "<" + kind_ + " id=\"" + escaped(id_) + "\"";
    // With no children, as for Action("quit"), the element closes itself and gets no end tag.
    if (children_.empty()) return out + "/>";
    out += ">";
    for (const Element& child : children_) {
        out += "<" + child.tag;
        appendAttributes(out, child.attributes);
        out += "/>";
    }
    return out + "</" + kind_ + ">";
}

std::string FormatNumber(double value, int decimals) {
    char text[64];
    // 2.5 with 2 decimals gives "2.50"; snprintf cuts longer output to fit the buffer.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void RequestSink::send(const MenuRequest& request) const {
    // With an empty sink the request is dropped without building its text.
    if (!sink_) return;
    sink_(menuhost::WriteInvoke("sendToExternal", {menuhost::FlashValue(request.text())}));
}

}  // namespace mv2::menus
