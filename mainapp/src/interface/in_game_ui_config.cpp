/*
 * Reads the in-game menu items from an XML file into a map keyed by id and converts their 960 x
 * 600 frame positions to window pixels. Each entry starts from the InGameUIItem defaults, and its
 * name and value pairs overwrite them one by one, so a setting that is absent or unknown changes
 * nothing. Items already in the map win over the file, which lets a caller reserve an id by
 * filling it first.
 */
#include "mainapp/src/interface/in_game_ui_config.h"

#include <tinyxml2.h>

#include <cstring>

namespace mv2::mainapp {

namespace {

constexpr int kFrameWidth = 960, kFrameHeight = 600;

bool named(const tinyxml2::XMLElement* element, const char* name) { return std::strcmp(element->Name(), name) == 0; }

// A setting's whole value as an int; a value that is no number leaves the field.
void readInt(const char* value, int& field) {
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    // The whole text must be used up: "12px" and "" both keep the old value. The limits also keep
    // the products in PlaceItem within int for windows up to 21474 pixels.
    if (end != value && *end == '\0' && number >= -100000 && number <= 100000) field = static_cast<int>(number);
}

void applySetting(InGameUIItem& item, const char* name, const char* value) {
    // The two tests differ for other words: "yes" turns visibleUponLoad on but yRelativeToTop off,
    // although both default to true.
    const bool isTrue = std::strcmp(value, "true") == 0;
    const bool notFalse = std::strcmp(value, "false") != 0;
    if (std::strcmp(name, "name") == 0)
        item.name = value;
    else if (std::strcmp(name, "file") == 0)
        item.file = value;
    else if (std::strcmp(name, "visibleUponLoad") == 0)
        item.visibleUponLoad = notFalse;
    else if (std::strcmp(name, "relativeTo3DViewport") == 0)
        item.relativeTo3DViewport = notFalse;
    else if (std::strcmp(name, "x") == 0)
        readInt(value, item.x);
    else if (std::strcmp(name, "y") == 0)
        readInt(value, item.y);
    else if (std::strcmp(name, "width") == 0)
        readInt(value, item.width);
    else if (std::strcmp(name, "height") == 0)
        readInt(value, item.height);
    else if (std::strcmp(name, "yRelativeToTop") == 0)
        item.yRelativeToTop = isTrue;
    else if (std::strcmp(name, "isMenu") == 0)
        item.isMenu = isTrue;
    else if (std::strcmp(name, "clickable") == 0)
        item.clickable = isTrue;
}

}  // namespace

bool LoadInGameUIConfig(const std::filesystem::path& file, InGameUIItems& items, void (*log)(const std::string&)) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS) {
        if (log) log("InGameUIConfig: " + file.string() + " cannot be read: " + document.ErrorStr());
        return false;
    }
    bool added = false;
    for (const tinyxml2::XMLElement* ui = document.FirstChildElement("InGameUI"); ui;
         ui = ui->NextSiblingElement("InGameUI")) {
        for (const tinyxml2::XMLElement* list = ui->FirstChildElement("items"); list;
             list = list->NextSiblingElement("items")) {
            for (const tinyxml2::XMLElement* entry = list->FirstChildElement(); entry;
                 entry = entry->NextSiblingElement()) {
                int id = 0;
                if (!named(entry, "item") || entry->QueryIntAttribute("id", &id) != tinyxml2::XML_SUCCESS) continue;
                // The first entry with an id wins, within one file as well.
                if (items.count(id) || !entry->FirstChildElement()) continue;
                InGameUIItem item;
                for (const tinyxml2::XMLElement* setting = entry->FirstChildElement(); setting;
                     setting = setting->NextSiblingElement()) {
                    const char* name = setting->Attribute("name");
                    const char* value = setting->Attribute("value");
                    if (name && value) applySetting(item, name, value);
                }
                // Done after all settings are read, so a menu is clickable even if its own
                // clickable setting says "false", in whatever order they come.
                if (item.isMenu) item.clickable = true;
                items.emplace(id, item);
                added = true;
            }
        }
    }
    return added;
}

ItemPlacement PlaceItem(const InGameUIItem& item, int width, int height) {
    ItemPlacement p;
    // The height comes first because a bottom-aligned item needs it for y. Multiplying before
    // dividing keeps the fraction: on a 1280 x 1024 window a height of 150 gives 1024 * 150 / 600
    // = 256, and without yRelativeToTop y becomes 1024 - 256 = 768, whatever item.y says.
    p.height = height * item.height / kFrameHeight;
    p.x = width * item.x / kFrameWidth;
    p.y = item.yRelativeToTop ? height * item.y / kFrameHeight : height - p.height;
    p.width = width * item.width / kFrameWidth;
    return p;
}

}  // namespace mv2::mainapp
