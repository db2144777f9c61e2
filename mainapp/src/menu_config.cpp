/*
 * Rewrites one attribute of the menus' XML configuration to match the edition. A single walk goes
 * down into "config" and then "backgrounds", passing over other elements without entering them,
 * and stops at the first "selectBackground" it meets. The file on disk is touched only when the
 * value has to change.
 */
#include "mainapp/src/menu_config.h"

#include <tinyxml2.h>

#include <cstring>
#include <string>

namespace mv2::mainapp {

namespace {

bool isElement(const tinyxml2::XMLNode* node, const char* name) {
    // ToElement gives null for comments, text and declarations, so those never match; the name
    // comparison is case-sensitive.
    const tinyxml2::XMLElement* element = node->ToElement();
    return element && std::strcmp(element->Name(), name) == 0;
}

// The next node of the walk: the next sibling, else the parent's next sibling.
const tinyxml2::XMLNode* nextOf(const tinyxml2::XMLNode* node) {
    if (const tinyxml2::XMLNode* sibling = node->NextSibling()) return sibling;
    const tinyxml2::XMLNode* parent = node->Parent();
    return parent ? parent->NextSibling() : nullptr;
}

}  // namespace

bool SelectMenuBackground(const std::filesystem::path& file, int edition) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS) return false;
    bool inConfig = false, inBackgrounds = false;
    const tinyxml2::XMLNode* node = document.FirstChild();
    while (node) {
        if (!inConfig && isElement(node, "config")) {
            inConfig = true;
            node = node->FirstChild();
            continue;
        }
        if (inConfig && !inBackgrounds && isElement(node, "backgrounds")) {
            inBackgrounds = true;
            node = node->FirstChild();
            continue;
        }
        if (inBackgrounds && isElement(node, "selectBackground")) {
            auto* element = const_cast<tinyxml2::XMLElement*>(node->ToElement());
            // Values in the file count from 1: edition 2 is stored as "3".
            const int wanted = edition + 1;
            // A missing attribute also reads as 0, so its presence is tested too; otherwise a
            // wanted value of 0 would pass as already set.
            if (element->IntAttribute("value", 0) == wanted && element->Attribute("value")) return false;
            element->SetAttribute("value", std::to_string(wanted).c_str());
            return document.SaveFile(file.c_str()) == tinyxml2::XML_SUCCESS;
        }
        node = nextOf(node);
    }
    return false;
}

}  // namespace mv2::mainapp
