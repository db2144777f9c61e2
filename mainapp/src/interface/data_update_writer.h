#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mv2::mainapp {

// Messages from the program to its menus: one dataUpdate element per value, or an
// array of items with nested parameters. Values are escaped (& < > " ') as XML
// attribute values: names that come from the network reach the menus.

// A text made safe for an XML attribute value.
std::string EscapeXml(std::string_view text);

std::string FormatBoolDataUpdate(std::string_view id, bool value);
std::string FormatIntDataUpdate(std::string_view id, int value);
// `precision` digits after the point, in a field of precision + 2 characters.
std::string FormatFloatDataUpdate(std::string_view id, float value, int precision);
std::string FormatStringDataUpdate(std::string_view id, std::string_view value);

// Builds one message of arrays, items and parameters. In the wrapped form the
// arrays sit inside <dataUpdates> and everything is indented one tab deeper.
class DataUpdateWriter {
public:
    virtual ~DataUpdateWriter() = default;

    void Begin(bool wrap);
    void BeginArray(std::string_view id);
    void AddArrayBool(std::string_view id, bool value);
    void AddArrayInt(std::string_view id, int value);
    void AddArrayFloat(std::string_view id, float value);
    void AddArrayString(std::string_view id, std::string_view value);
    // An element named names[0] whose `attribute` is values[0], with the further
    // names and values as attributes, pairwise; left open for parameters when `open`.
    void AddItem(const std::vector<std::string>& names, const std::vector<std::string>& values, bool open,
                 std::string_view attribute);
    void BeginParams();
    void AddParamBool(std::string_view id, bool value);
    void AddParamFloat(std::string_view id, float value);
    void AddParamString(std::string_view id, std::string_view value);
    void BeginParamWithAttribute(std::string_view id, std::string_view attribute, int value);
    void AddElement(std::string_view tag, std::string_view id, std::string_view attribute, std::string_view value);
    void EndParam();
    // Closes the parameters and the item element `tag` that AddItem left open.
    void EndParams(std::string_view tag);
    void EndArray();
    void End();

    const std::string& text() const { return text_; }

private:
    // A line feed and `depth` tabs, one more in the wrapped form.
    void newLine(int depth);

    std::string text_;
    bool wrap_ = false;
};

}  // namespace mv2::mainapp
