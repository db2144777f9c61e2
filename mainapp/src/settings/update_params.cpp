/*
 * Reads typed values out of the menus' XML messages. The typed readers share one path: findParam
 * picks the child, AttributeText fetches its "value" text, and the text is converted or copied
 * into the caller's variable. Their result tells only whether the parameter was there, not whether
 * its text made sense.
 */
#include "mainapp/src/settings/update_params.h"

#include <tinyxml2.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace mv2::mainapp {

namespace {

// Looks at direct children only, in document order, so the first of two equal names wins.
const tinyxml2::XMLElement* findParam(const tinyxml2::XMLElement& element, std::string_view name) {
    for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        if (AttributeText(*child, "name") == name) return child;
    return nullptr;
}

}  // namespace

std::string_view AttributeText(const tinyxml2::XMLElement& element, const char* name) {
    // The returned view points into the document's own text and must not be used after the
    // document is gone.
    const char* value = element.Attribute(name);
    return value ? std::string_view(value) : std::string_view();
}

bool IdEquals(std::string_view id, const tinyxml2::XMLElement& element) { return AttributeText(element, "id") == id; }

int LeadingInt(std::string_view text) {
    // strtol needs a terminating zero, which a string_view doesn't promise, hence the copy.
    std::string copy(text);
    long value = std::strtol(copy.c_str(), nullptr, 10);
    // Where long has 64 bits, strtol can return a value beyond int; where it has 32, strtol has
    // already held it at the end itself.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

float LeadingFloat(std::string_view text) {
    std::string copy(text);
    double value = std::strtod(copy.c_str(), nullptr);
    // A number beyond the float range would be undefined as a float; it is held at the range's end.
    if (value > 3.4e38) return 3.4e38f;
    if (value < -3.4e38) return -3.4e38f;
    // strtod accepts the text "nan", and a NaN passes both comparisons above because each is false
    // for it.
    return std::isnan(value) ? 0.0f : static_cast<float>(value);
}

bool ReadParamBool(const tinyxml2::XMLElement& element, std::string_view name, bool& out) {
    const tinyxml2::XMLElement* param = findParam(element, name);
    if (!param) return false;
    // Other texts, "True" and "1" included, store false, and the reader still returns true.
    out = AttributeText(*param, "value") == "true";
    return true;
}

bool ReadParamInt(const tinyxml2::XMLElement& element, std::string_view name, int& out) {
    const tinyxml2::XMLElement* param = findParam(element, name);
    if (!param) return false;
    out = LeadingInt(AttributeText(*param, "value"));
    return true;
}

bool ReadParamFloat(const tinyxml2::XMLElement& element, std::string_view name, float& out) {
    const tinyxml2::XMLElement* param = findParam(element, name);
    if (!param) return false;
    out = LeadingFloat(AttributeText(*param, "value"));
    return true;
}

bool ReadParamString(const tinyxml2::XMLElement& element, std::string_view name, std::string& out) {
    const tinyxml2::XMLElement* param = findParam(element, name);
    if (!param) return false;
    // Copies the text, so the result stays valid after the document is gone.
    out = AttributeText(*param, "value");
    return true;
}

}  // namespace mv2::mainapp
