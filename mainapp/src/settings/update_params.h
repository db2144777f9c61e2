#pragma once

#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLElement;
}

namespace mv2::mainapp {

// Readers of the menus' messages. A setting or request is an element whose `id`
// names it; its values are child elements with a `name` and a `value` (the
// element's own name is not looked at). A missing attribute reads as empty text.
// Each reader takes the first child of that name (exact, case-sensitive) and
// leaves its target unchanged when there is none.

// The attribute's text, or empty text when it is missing.
std::string_view AttributeText(const tinyxml2::XMLElement& element, const char* name);

bool IdEquals(std::string_view id, const tinyxml2::XMLElement& element);
// True only for the value "true".
bool ReadParamBool(const tinyxml2::XMLElement& element, std::string_view name, bool& out);
// The value's leading decimal integer (0 when there is none), held within the int range.
bool ReadParamInt(const tinyxml2::XMLElement& element, std::string_view name, int& out);
// The value's leading decimal number (0 when there is none).
bool ReadParamFloat(const tinyxml2::XMLElement& element, std::string_view name, float& out);
bool ReadParamString(const tinyxml2::XMLElement& element, std::string_view name, std::string& out);

// A menu text as a number, the way the readers above convert it.
int LeadingInt(std::string_view text);
float LeadingFloat(std::string_view text);

}  // namespace mv2::mainapp
