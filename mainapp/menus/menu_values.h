#pragma once

#include "mainapp/menus/update_tree.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::menus {

// What the program has told the menus, by dataUpdate id: the last update of each id.
// A value update ("bool", "int", "float", "string", "array", "stringNode") replaces
// what the id held; an update without a type (the staging information, the message
// box) adds its attributes to what the id held, so a host's short staging update
// keeps the course values it sent before.
class MenuValues {
public:
    void set(const UpdateNode& update);
    void clear() { values_.clear(); }

    const UpdateNode* find(std::string_view id) const;
    bool has(std::string_view id) const { return find(id) != nullptr; }
    // The update's "value" attribute (or the named attribute), empty when unknown.
    const std::string& text(std::string_view id) const;
    const std::string& attribute(std::string_view id, std::string_view name) const;
    int integer(std::string_view id, int fallback = 0) const;
    float number(std::string_view id, float fallback = 0) const;
    bool flag(std::string_view id) const;
    // The elements of an array update (empty when unknown).
    const std::vector<UpdateNode>& items(std::string_view id) const;
    // Counts the updates of the id: a page that keeps its own copy of a list knows when to read it again.
    unsigned revision(std::string_view id) const;

private:
    struct Held {
        UpdateNode update;
        unsigned revision = 0;
    };
    std::map<std::string, Held, std::less<>> values_;
};

// An entry of a list as a page shows it: its id and its label (the "label"
// attribute, else the list's own label attribute, else the id).
struct ListEntry {
    std::string id;
    std::string label;
};
std::string LabelOf(const UpdateNode& item);
std::vector<ListEntry> EntriesOf(const std::vector<UpdateNode>& items);

// A list inside an item (<param id="portList" selectedIndex="n"> with elements).
struct ParamList {
    int selected = 0;
    std::vector<ListEntry> entries;
};
ParamList ParamListOf(const UpdateNode& item, std::string_view id);
// An item's param value ("value" attribute), empty when it has none.
const std::string& ParamValue(const UpdateNode& item, std::string_view id);

// A menu text read as the program writes numbers; `fallback` when it holds none.
int ReadInt(std::string_view text, int fallback = 0);
float ReadFloat(std::string_view text, float fallback = 0);

}  // namespace mv2::menus
