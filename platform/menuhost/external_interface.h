#pragma once

#include "platform/menuhost/flash_value.h"

#include <optional>
#include <string>
#include <string_view>

namespace mv2::menuhost {

// The XML of calls between the program and its menu pages:
//   <invoke name="f" returntype="xml"><arguments><string>x</string><number>2.5</number><true/></arguments></invoke>
// Values: <null/>, <true/>, <false/>, <number>n</number>, <string>escaped text</string>.

struct FlashRequest {
    std::string name;
    FlashArguments arguments;
};

// A call of `name` with the arguments (no <arguments> element without any).
std::string WriteInvoke(std::string_view name, const FlashArguments& arguments);
std::string WriteValue(const FlashValue& value);
// A value; text that is no value reads as null.
FlashValue ReadValue(std::string_view text);
// A request; none when its name has no closing quote or there is no invoke.
std::optional<FlashRequest> ReadRequest(std::string_view text);

}  // namespace mv2::menuhost
