/*
 * Turns the XML text of a message into UpdateNode trees and answers lookups in them.
 * ReadDataUpdates parses the text, collect picks out the dataUpdate elements and judges the
 * message, and readNode copies each one with its whole subtree. Names, values and text are copied
 * into strings, so the result outlives the parsed document. The first failure ends the read, and
 * its reason goes back through fail.
 */
#include "mainapp/menus/update_tree.h"

#include <tinyxml2.h>

namespace mv2::menus {

namespace {

// Lives as long as the program, so attribute() can return a reference even when nothing matches.
const std::string kNoText;

UpdateNode readNode(const tinyxml2::XMLElement& element) {
    UpdateNode node;
    node.tag = element.Name();
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next())
        node.attributes.emplace_back(a->Name(), a->Value());
    for (const tinyxml2::XMLNode* child = element.FirstChild(); child; child = child->NextSibling()) {
        if (const tinyxml2::XMLElement* e = child->ToElement()) {
            node.children.push_back(readNode(*e));
        } else if (const tinyxml2::XMLText* t = child->ToText()) {
            // Separate pieces are joined, CDATA included, and a child's text stays with the child:
            // "x", an element holding "y", then "z" gives "xz" here.
            node.text += t->Value();
        }
    }
    return node;
}

bool fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// May leave earlier entries in out when it fails; ReadDataUpdates then drops the whole vector.
bool collect(const tinyxml2::XMLElement& element, std::vector<UpdateNode>& out, std::string* error) {
    const std::string_view name = element.Name();
    if (name == "dataUpdates") {
        for (const tinyxml2::XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement())
            if (!collect(*e, out, error)) return false;
        return true;
    }
    if (name != "dataUpdate") return fail(error, "an element <" + std::string(name) + "> where a dataUpdate belongs");
    if (!element.Attribute("id")) return fail(error, "a dataUpdate without an id");
    out.push_back(readNode(element));
    return true;
}

}  // namespace

bool UpdateNode::has(std::string_view name) const {
    for (const auto& [key, value] : attributes)
        if (key == name) return true;
    return false;
}

const std::string& UpdateNode::attribute(std::string_view name) const {
    for (const auto& [key, value] : attributes)
        if (key == name) return value;
    return kNoText;
}

// Searches depth first in document order, so a match inside an earlier params element comes before
// a later direct child. The pointer refers into this node's children and is valid only while they
// stay unchanged.
const UpdateNode* UpdateNode::param(std::string_view id) const {
    for (const UpdateNode& child : children) {
        if (child.attribute("id") == id) return &child;
        // An item's parameters sit inside its <params> element.
        if (child.tag == "params")
            if (const UpdateNode* inner = child.param(id)) return inner;
    }
    return nullptr;
}

std::optional<std::vector<UpdateNode>> ReadDataUpdates(std::string_view text, std::string* error) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        fail(error, std::string("not XML: ") + document.ErrorStr());
        return std::nullopt;
    }
    std::vector<UpdateNode> updates;
    for (const tinyxml2::XMLElement* e = document.FirstChildElement(); e; e = e->NextSiblingElement())
        if (!collect(*e, updates, error)) return std::nullopt;
    // A lone dataUpdates element with nothing in it passes collect and is refused here.
    if (updates.empty()) {
        fail(error, "no dataUpdate");
        return std::nullopt;
    }
    return updates;
}

}  // namespace mv2::menus
