#pragma once

#include <string>
#include <vector>

namespace mv2::menuhost {

// A value passed between the program and a menu page: null, a bool, a number, a
// text or a wide text (both held as UTF-8; the type says which the sender meant).
class FlashValue {
public:
    enum Type : short { kNull = 0, kBool = 1, kNumber = 2, kString = 3, kWideString = 4 };

    FlashValue() = default;
    explicit FlashValue(bool value) : type_(kBool), bool_(value) {}
    explicit FlashValue(float value) : type_(kNumber), number_(value) {}
    explicit FlashValue(std::string text, Type type = kString)
        : type_(type == kWideString ? kWideString : kString), text_(std::move(text)) {}

    Type getType() const { return type_; }
    bool isNull() const { return type_ == kNull; }
    bool getBool() const { return bool_; }
    float getNumber() const { return number_; }
    const std::string& getString() const { return text_; }
    bool isText() const { return type_ == kString || type_ == kWideString; }

    bool operator==(const FlashValue& other) const = default;

private:
    Type type_ = kNull;
    bool bool_ = false;
    float number_ = 0;
    std::string text_;
};

using FlashArguments = std::vector<FlashValue>;

}  // namespace mv2::menuhost
