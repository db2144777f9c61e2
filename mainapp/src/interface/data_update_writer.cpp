/*
 * Writes data updates as XML text, either as single elements from the free functions or as an
 * array built up in DataUpdateWriter. The writer only appends to one string and does not check
 * nesting, so calls must follow the document's order: Begin, BeginArray, the entries or items,
 * EndArray, End. The wrap flag given to Begin adds the outer element and one more tab to each line
 * inside it.
 */
#include "mainapp/src/interface/data_update_writer.h"

#include <cstdio>

namespace mv2::mainapp {

namespace {

std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Only the value is escaped; the id and type go in as they are and must already be valid in an
// attribute.
std::string element(std::string_view id, const char* type, std::string_view value) {
    return "<dataUpdate id=\"" + std::string(id) + "\" type=\"" + type + "\" value=\"" + EscapeXml(value) + "\" />";
}

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// Each input character is looked at once, so the ampersands of inserted entities are not escaped
// again: R&B becomes R&amp;B.
std::string EscapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string FormatBoolDataUpdate(std::string_view id, bool value) { return element(id, "bool", boolText(value)); }

std::string FormatIntDataUpdate(std::string_view id, int value) { return element(id, "int", std::to_string(value)); }

std::string FormatFloatDataUpdate(std::string_view id, float value, int precision) {
    if (precision < 0) precision = 0;
    // The limit keeps the text within the 64 byte buffer of printed(): the largest float has 39
    // digits before the point, and with a sign, the point and 20 decimals that makes 61
    // characters.
    if (precision > 20) precision = 20;
    // The width is one digit, the point and the decimals: precision 2 gives %4.2f, and 3.14159
    // becomes 3.14. At precision 0 the width is still 2, so 5 is written with a leading space.
    const std::string format = "%" + std::to_string(precision + 2) + "." + std::to_string(precision) + "f";
    return element(id, "float", printed(format.c_str(), value));
}

std::string FormatStringDataUpdate(std::string_view id, std::string_view value) { return element(id, "string", value); }

// Depth counts from the array's own line. An item at depth 1 gets two tabs in the wrapped form and
// one in the plain form.
void DataUpdateWriter::newLine(int depth) {
    text_ += '\n';
    text_.append(static_cast<std::size_t>(depth + (wrap_ ? 1 : 0)), '\t');
}

// Drops earlier text, so one writer can build message after message.
void DataUpdateWriter::Begin(bool wrap) {
    wrap_ = wrap;
    text_ = wrap ? "<dataUpdates>" : "";
}

void DataUpdateWriter::BeginArray(std::string_view id) {
    const std::string open = "<dataUpdate id=\"" + std::string(id) + "\" type=\"array\" >";
    if (wrap_) {
        newLine(0);
        text_ += open;
    } else {
        text_ = open;  // the plain form holds one array: it starts the message
    }
}

void DataUpdateWriter::AddArrayBool(std::string_view id, bool value) {
    newLine(0);
    text_ += element(id, "bool", boolText(value));
}

void DataUpdateWriter::AddArrayInt(std::string_view id, int value) {
    newLine(0);
    text_ += element(id, "int", std::to_string(value));
}

void DataUpdateWriter::AddArrayFloat(std::string_view id, float value) {
    newLine(0);
    text_ += element(id, "float", printed("%6.4f", value));
}

void DataUpdateWriter::AddArrayString(std::string_view id, std::string_view value) {
    newLine(0);
    text_ += element(id, "string", value);
}

// The first name is the tag, and the first value belongs to the given attribute; later pairs
// become further attributes. Names item, a with values 7, x and attribute id give an item with id
// 7 and a set to x. Surplus names or values are ignored, and an empty list writes nothing.
void DataUpdateWriter::AddItem(const std::vector<std::string>& names, const std::vector<std::string>& values, bool open,
                               std::string_view attribute) {
    if (names.empty() || values.empty()) return;
    newLine(1);
    text_ += "<" + names[0] + " " + std::string(attribute) + "=\"" + EscapeXml(values[0]) + "\"";
    for (std::size_t i = 1; i < names.size() && i < values.size(); ++i)
        text_ += " " + names[i] + "=\"" + EscapeXml(values[i]) + "\"";
    // An open item must be closed later by EndParams() with the same tag.
    text_ += open ? ">" : " />";
}

void DataUpdateWriter::BeginParams() {
    newLine(2);
    text_ += "<params>";
}

void DataUpdateWriter::AddParamBool(std::string_view id, bool value) {
    newLine(3);
    text_ += "<param id=\"" + std::string(id) + "\" type=\"bool\" value=\"" + boolText(value) + "\" />";
}

void DataUpdateWriter::AddParamFloat(std::string_view id, float value) {
    newLine(3);
    text_ += "<param id=\"" + std::string(id) + "\" type=\"float\" value=\"" + printed("%6.4f", value) + "\" />";
}

// Unlike the bool and float forms, a string parameter carries no type attribute.
void DataUpdateWriter::AddParamString(std::string_view id, std::string_view value) {
    newLine(3);
    text_ += "<param id=\"" + std::string(id) + "\" value=\"" + EscapeXml(value) + "\" />";
}

// Leaves the parameter open for AddElement() lines, which sit one level deeper, until EndParam().
void DataUpdateWriter::BeginParamWithAttribute(std::string_view id, std::string_view attribute, int value) {
    newLine(3);
    text_ += "<param id=\"" + std::string(id) + "\" " + std::string(attribute) + "=\"" + std::to_string(value) + "\">";
}

void DataUpdateWriter::AddElement(std::string_view tag, std::string_view id, std::string_view attribute,
                                  std::string_view value) {
    newLine(4);
    text_ += "<" + std::string(tag) + " id=\"" + EscapeXml(id) + "\" " + std::string(attribute) + "=\"" +
             EscapeXml(value) + "\" />";
}

void DataUpdateWriter::EndParam() {
    newLine(3);
    text_ += "</param>";
}

// Closes two levels, the params and the item around them, so tag must be the first name given to
// AddItem().
void DataUpdateWriter::EndParams(std::string_view tag) {
    newLine(2);
    text_ += "</params>";
    newLine(1);
    text_ += "</" + std::string(tag) + ">";
}

void DataUpdateWriter::EndArray() {
    newLine(0);
    text_ += "</dataUpdate>";
}

// The plain form has no outer element, so there EndArray() has already finished the text.
void DataUpdateWriter::End() {
    if (wrap_) text_ += "\n</dataUpdates>";
}

}  // namespace mv2::mainapp
