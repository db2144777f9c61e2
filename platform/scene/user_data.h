#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mv2::scene {

// One named array of values that an artist attached to a frame ("name" holds a
// part's name, which the rider code looks up to find wheels and bones).
using UserDataValue = std::variant<std::int32_t, float, std::string>;

struct UserDataArray {
    std::string name;
    std::vector<UserDataValue> values;

    // The first value as text; empty when there is none or it is not text.
    std::string_view firstString() const;
};

// The user-data arrays of one object, found by name (case kept, compared exactly).
class UserData {
public:
    const UserDataArray* find(std::string_view name) const;
    UserDataArray* find(std::string_view name);
    // Adds or replaces the array of that name.
    UserDataArray& set(std::string name, std::vector<UserDataValue> values);
    // Removes the array of that name; false when there was none.
    bool remove(std::string_view name);

    const std::vector<UserDataArray>& arrays() const { return arrays_; }
    bool empty() const { return arrays_.empty(); }

private:
    std::vector<UserDataArray> arrays_;
};

}  // namespace mv2::scene
