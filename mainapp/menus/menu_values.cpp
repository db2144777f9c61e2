/*
 * Keeps the merged state of each update id and reads numbers, flags, lists and labels out of it.
 * set() is the one place that stores; the readers look the id up and parse its attributes anew at
 * each call. An unknown id gives a fallback, an empty text or an empty list instead of an error.
 * Pointers and lists handed out refer to the held update, so a later set() of the same id can
 * change or invalidate them.
 */
#include "mainapp/menus/menu_values.h"

#include <charconv>
#include <cstdlib>

namespace mv2::menus {

namespace {
// The lookups return references, so a miss needs an object that outlives the call.
const std::string kNoText;
const std::vector<UpdateNode> kNoItems;
}  // namespace

// Skips leading spaces and one '+', which from_chars does not accept, and ignores what follows the
// digits: " +12 km" gives 12. A number too large for int gives the fallback.
int ReadInt(std::string_view text, int fallback) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = fallback;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : fallback;
}

float ReadFloat(std::string_view text, float fallback) {
    // strtof needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    // end stays at the start when nothing was converted, which tells unreadable text from a real
    // 0.
    return end == copy.c_str() ? fallback : value;
}

void MenuValues::set(const UpdateNode& update) {
    const std::string& id = update.attribute("id");
    auto found = values_.find(id);
    if (found == values_.end()) {
        // Starts at 1, because revision() returns 0 for an id never set.
        values_.emplace(id, Held{update, 1});
        return;
    }
    // Counts updates, not changes: the same content sent again also raises it.
    ++found->second.revision;
    if (update.has("type")) {
        found->second.update = update;
        return;
    }
    UpdateNode& held = found->second.update;
    // Merges by name: held mode=a, laps=2 with an update laps=3, name=b becomes mode=a, laps=3,
    // name=b.
    for (const auto& [name, value] : update.attributes) {
        bool replaced = false;
        for (auto& [heldName, heldValue] : held.attributes)
            if (heldName == name) heldValue = value, replaced = true;
        if (!replaced) held.attributes.emplace_back(name, value);
    }
    // Children and text are not merged, so an update without them clears the held ones.
    held.children = update.children;
    held.text = update.text;
}

const UpdateNode* MenuValues::find(std::string_view id) const {
    auto found = values_.find(id);
    return found == values_.end() ? nullptr : &found->second.update;
}

unsigned MenuValues::revision(std::string_view id) const {
    auto found = values_.find(id);
    return found == values_.end() ? 0 : found->second.revision;
}

const std::string& MenuValues::text(std::string_view id) const { return attribute(id, "value"); }

const std::string& MenuValues::attribute(std::string_view id, std::string_view name) const {
    const UpdateNode* update = find(id);
    return update ? update->attribute(name) : kNoText;
}

int MenuValues::integer(std::string_view id, int fallback) const {
    const UpdateNode* update = find(id);
    return update ? ReadInt(update->attribute("value"), fallback) : fallback;
}

float MenuValues::number(std::string_view id, float fallback) const {
    const UpdateNode* update = find(id);
    return update ? ReadFloat(update->attribute("value"), fallback) : fallback;
}

// Just the exact text "true" counts; "True", "1" and an unknown id are false.
bool MenuValues::flag(std::string_view id) const { return text(id) == "true"; }

const std::vector<UpdateNode>& MenuValues::items(std::string_view id) const {
    const UpdateNode* update = find(id);
    return update ? update->children : kNoItems;
}

}  // namespace mv2::menus

namespace mv2::menus {

std::string LabelOf(const UpdateNode& item) {
    // The order is the precedence: the first attribute that is not empty wins.
    for (const char* name : {"label", "statusLabel", "listLabel", "name"}) {
        const std::string& label = item.attribute(name);
        if (!label.empty()) return label;
    }
    return item.attribute("id");
}

// Keeps order and count, so an index into the entries is also an index into items.
std::vector<ListEntry> EntriesOf(const std::vector<UpdateNode>& items) {
    std::vector<ListEntry> entries;
    entries.reserve(items.size());
    for (const UpdateNode& item : items) entries.push_back({item.attribute("id"), LabelOf(item)});
    return entries;
}

// An item without the param gives no entries and selected 0.
ParamList ParamListOf(const UpdateNode& item, std::string_view id) {
    ParamList list;
    if (const UpdateNode* param = item.param(id)) {
        list.selected = ReadInt(param->attribute("selectedIndex"));
        list.entries = EntriesOf(param->children);
    }
    return list;
}

const std::string& ParamValue(const UpdateNode& item, std::string_view id) {
    const UpdateNode* param = item.param(id);
    return param ? param->attribute("value") : kNoText;
}

}  // namespace mv2::menus
