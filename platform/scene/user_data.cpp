/*
 * Keeps named arrays in a plain vector and finds them by linear scan; set() replaces the array of
 * a name already present instead of adding a second one.
 */
#include "platform/scene/user_data.h"

#include <algorithm>
#include <utility>

namespace mv2::scene {

std::string_view UserDataArray::firstString() const {
    if (values.empty()) return {};
    const auto* text = std::get_if<std::string>(&values.front());
    return text ? std::string_view(*text) : std::string_view();
}

const UserDataArray* UserData::find(std::string_view name) const {
    for (const auto& array : arrays_)
        if (array.name == name) return &array;
    return nullptr;
}

UserDataArray* UserData::find(std::string_view name) {
    return const_cast<UserDataArray*>(std::as_const(*this).find(name));
}

UserDataArray& UserData::set(std::string name, std::vector<UserDataValue> values) {
    if (auto* existing = find(name)) {
        existing->values = std::move(values);
        return *existing;
    }
    // Growing the vector may move its elements, so a pointer or reference from an earlier find()
    // or set() must not be used after this.
    return arrays_.emplace_back(UserDataArray{std::move(name), std::move(values)});
}

bool UserData::remove(std::string_view name) {
    const auto it = std::find_if(arrays_.begin(), arrays_.end(), [&](const auto& a) { return a.name == name; });
    if (it == arrays_.end()) return false;
    arrays_.erase(it);
    return true;
}

}  // namespace mv2::scene
