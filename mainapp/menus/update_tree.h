#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv2::menus {

// One element of a message from the program, read out of its XML: the element's
// name, its attributes in order (values unescaped), its child elements and its text
// (character data such as the credits text).
struct UpdateNode {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<UpdateNode> children;
    std::string text;

    bool has(std::string_view name) const;
    // The attribute's value, or empty text when it is missing.
    const std::string& attribute(std::string_view name) const;
    // The first child whose attribute `id` is `id` (a param of an item), or null.
    const UpdateNode* param(std::string_view id) const;
};

// The dataUpdate elements of a message, in order: one or several top-level
// dataUpdate elements, or dataUpdates elements holding them. None, with the reason
// in `error`, when the text is no XML, holds no dataUpdate, holds another element
// or a dataUpdate without an id: such a message is refused whole.
std::optional<std::vector<UpdateNode>> ReadDataUpdates(std::string_view text, std::string* error = nullptr);

}  // namespace mv2::menus
