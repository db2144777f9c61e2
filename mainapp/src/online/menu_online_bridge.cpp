/*
 * Turns the online side's calls into the menus' two text channels: message boxes, arrays and
 * single values become data updates, and requests are injected unchanged. Nothing is stored or
 * queued here; each call goes straight to the menus.
 */
#include "mainapp/src/online/menu_online_bridge.h"

#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/interface/menu_messages.h"
#include "mainapp/src/menu_interface.h"

namespace mv2::mainapp {

void MenuOnlineBridge::ShowMessageBox(const std::string& text, const std::string& title, int icon) {
    menus_.SendDataUpdate(MessageBoxUpdate(text, icon, title));
}

bool MenuOnlineBridge::MenusStarted() const { return menus_.IsStarted(); }

std::string MenuOnlineBridge::FormatArray(std::string_view id, const std::vector<MenuItem>& items) {
    DataUpdateWriter writer;
    writer.Begin(false);
    writer.BeginArray(id);
    for (const MenuItem& item : items) {
        // The first attribute is read by index below, so an item without any has to be left out.
        if (item.attributes.empty()) continue;
        // The writer's item: the element with its first attribute, then name and value pairs.
        std::vector<std::string> names{item.element};
        // An element `server` with id=3 and name=A becomes names {server, name} and values {3, A},
        // with `id` passed separately as the first attribute's name.
        std::vector<std::string> values{item.attributes[0].second};
        for (size_t i = 1; i < item.attributes.size(); ++i) {
            names.push_back(item.attributes[i].first);
            values.push_back(item.attributes[i].second);
        }
        writer.AddItem(names, values, false, item.attributes[0].first);
    }
    writer.EndArray();
    writer.End();
    return writer.text();
}

void MenuOnlineBridge::SendArray(std::string_view id, const std::vector<MenuItem>& items) {
    menus_.SendDataUpdate(FormatArray(id, items));
}

void MenuOnlineBridge::SendString(std::string_view id, std::string_view value) {
    menus_.SendDataUpdate(FormatStringDataUpdate(id, value));
}

void MenuOnlineBridge::SendInt(std::string_view id, int value) {
    menus_.SendDataUpdate(FormatIntDataUpdate(id, value));
}

void MenuOnlineBridge::DispatchRequest(const std::string& xml) { menus_.InjectRequest(xml); }

}  // namespace mv2::mainapp
