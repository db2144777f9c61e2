/*
 * Turns values and calls into the XML exchanged with a movie and reads such text back. Reading
 * works by plain text search, so it expects the shapes written here rather than general XML.
 * ReadRequest takes the name, cuts the argument list into elements and hands each to ReadValue.
 * Both kinds of text are written alike and come back as kWideString, so a kString value does not
 * compare equal after a round trip.
 */
#include "platform/menuhost/external_interface.h"

#include <iomanip>
#include <sstream>

namespace mv2::menuhost {

namespace {

// Escaping '>' also matters to ReadRequest, which finds the end of an element by that character.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so "&amp;amp;" becomes "&amp;" and is not
    // decoded a second time.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Entities go back in the writer's reverse order, the ampersand last, so "&amp;lt;"
// stays "&lt;".
std::string unescape(std::string text) {
    replaceAll(text, "&quot;", "\"");
    replaceAll(text, "&apos;", "'");
    replaceAll(text, "&lt;", "<");
    replaceAll(text, "&gt;", ">");
    replaceAll(text, "&amp;", "&");
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string WriteValue(const FlashValue& value) {
    switch (value.getType()) {
        case FlashValue::kBool: return value.getBool() ? "<true/>" : "<false/>";
        case FlashValue::kNumber: {
            // 1234567 is written as 1.23457e+06, which ReadValue takes back as 1234570.
            std::ostringstream out;
            out << value.getNumber();  // six significant digits
            return "<number>" + out.str() + "</number>";
        }
        case FlashValue::kString:
        case FlashValue::kWideString: return "<string>" + escape(value.getString()) + "</string>";
        default: return "<null/>";
    }
}

std::string WriteInvoke(std::string_view name, const FlashArguments& arguments) {
    std::string out = "<invoke name=\"" + std::string(name) + "\" returntype=\"xml\">";
    if (!arguments.empty()) {
        out += "<arguments>";
        for (const FlashValue& value : arguments) out += WriteValue(value);
        out += "</arguments>";
    }
    return out + "</invoke>";
}

FlashValue ReadValue(std::string_view text) {
    if (startsWith(text, "<null/>")) return FlashValue();
    if (startsWith(text, "<true/>")) return FlashValue(true);
    if (startsWith(text, "<false/>")) return FlashValue(false);
    if (startsWith(text, "<string>")) {
        std::string_view body = text.substr(8);
        // Without a closing tag find() gives npos and the rest of the text is the body.
        body = body.substr(0, body.find("</string>"));
        return FlashValue(unescape(std::string(body)), FlashValue::kWideString);
    }
    if (startsWith(text, "<number>")) {
        std::string_view body = text.substr(8);
        body = body.substr(0, body.find("</number>"));
        std::istringstream in{std::string(body)};
        float number = 0;
        // Text that is no number gives 0. So does a number too large for a float, where the stream
        // alone would leave the largest float.
        if (!(in >> number)) number = 0;
        return FlashValue(number);
    }
    return FlashValue();
}

std::optional<FlashRequest> ReadRequest(std::string_view text) {
    constexpr std::string_view kInvoke = "<invoke name=";
    const std::size_t invoke = text.find(kInvoke);
    if (invoke == std::string_view::npos) return std::nullopt;
    std::size_t at = invoke + kInvoke.size();
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    const std::size_t close = text.find('"', at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    FlashRequest request;
    request.name = std::string(text.substr(at + 1, close - at - 1));

    const std::size_t open = text.find("<arguments>", close);
    // A call without an argument list is valid and has empty arguments.
    if (open == std::string_view::npos) return request;
    // 11 is the length of "<arguments>". When the closing tag is missing, the list runs to the end
    // of the text.
    const std::size_t begin = open + 11;
    const std::size_t end = text.find("</arguments>", begin);
    const std::string_view list =
        text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    // Each element runs from a '<' to its '>', or on to the next '>' (its closing
    // tag) when it is not self-closed.
    for (std::size_t i = list.find('<'); i != std::string_view::npos; i = list.find('<', i)) {
        std::size_t stop = list.find('>', i);
        if (stop == std::string_view::npos) break;
        // In "<string>x</string>" the first '>' follows a 'g', so the element goes on to the
        // second one; "<true/>" ends at its first.
        if (stop == 0 || list[stop - 1] != '/') {
            stop = list.find('>', stop + 1);
            if (stop == std::string_view::npos) break;
        }
        request.arguments.push_back(ReadValue(list.substr(i, stop - i + 1)));
        i = stop + 1;
    }
    return request;
}

}  // namespace mv2::menuhost
