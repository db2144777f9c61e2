/*
 * Turns INI text into an ordered list of sections with their entries, answers look-ups from it,
 * and stores single values back into a file. Loading reads the whole file and hands it to the
 * parser, which settles duplicates and quotes once; the getters then search linearly through one
 * shared find. The free read functions load and parse the file again on each call, so they see
 * what an earlier write stored. The writer does not go through the parsed form: it edits the raw
 * lines, which keeps comments and blank lines, and it matches names by the same trimming and case
 * rules as the parser.
 */
#include "platform/ini/ini.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace mv2::ini {

namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// The sizes must match first, since std::equal takes b's length on trust. The casts keep bytes
// above 127 from reaching tolower as negative values, which is undefined.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips one matching pair only. The size check keeps a lone quote from counting as both opening
// and closing.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

IniFile IniFile::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Here loaded() stays false; an existing but empty file is parsed and gives true with no
    // sections.
    if (!in) return IniFile();
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    ini.loaded_ = true;
    Section* current = nullptr;
    size_t pos = 0;
    // An unterminated last line sets pos to size + 1 and ends the loop; text ending in a newline
    // gets one more pass over an empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line =
            trim(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // A header without its ']' takes the rest of the line as its name.
            size_t close = line.find(']');
            std::string_view name =
                trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            // A repeated section adds nothing: the first one answers every look-up.
            auto existing = std::find_if(ini.sections_.begin(), ini.sections_.end(),
                                         [&](const Section& s) { return equalsNoCase(s.name, name); });
            if (existing != ini.sections_.end()) {
                // With no current section, the entries below a repeated header are dropped until a
                // new section begins.
                current = nullptr;
                continue;
            }
            ini.sections_.push_back(Section{std::string(name), {}});
            // push_back may move the sections, so the pointer is taken afresh after each one.
            current = &ini.sections_.back();
            continue;
        }
        if (!current) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        // Trimming comes before unquoting, so blanks inside the quotes survive: k = " a " keeps
        // both.
        std::string_view value = unquote(trim(line.substr(eq + 1)));
        if (key.empty()) continue;
        bool duplicate = std::any_of(current->entries.begin(), current->entries.end(),
                                     [&](const Entry& e) { return equalsNoCase(e.key, key); });
        if (!duplicate) current->entries.push_back(Entry{std::string(key), std::string(value)});
    }
    return ini;
}

// The pointer refers into sections_ and is good only while this IniFile lives unchanged.
const IniFile::Section* IniFile::findSection(std::string_view name) const {
    auto it = std::find_if(sections_.begin(), sections_.end(),
                           [&](const Section& s) { return equalsNoCase(s.name, trim(name)); });
    return it == sections_.end() ? nullptr : &*it;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    for (const Entry& e : s->entries)
        if (equalsNoCase(e.key, trim(key))) return e.value;
    return std::nullopt;
}

std::string IniFile::getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                               size_t bufferSize) const {
    std::string value = find(section, key).value_or(std::string(trim(defaultValue)));
    if (bufferSize == 0) return {};
    // One character is left for the terminator: size 4 cuts "abcdef" to "abc".
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

int IniFile::getInt(std::string_view section, std::string_view key, int defaultValue) const {
    auto value = find(section, key);
    if (!value) return defaultValue;
    std::string_view v = *value;
    int result = 0;
    const char* first = v.data();
    // from_chars accepts '-' but not '+', so a plus is stepped over first.
    if (!v.empty() && v.front() == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, v.data() + v.size(), result);
    // A number too large for int gives the default, while a present value without a leading number
    // gives 0. "12ms" gives 12, because parsing stops at the first non-digit.
    if (ec != std::errc() || ptr == first) return ec == std::errc::result_out_of_range ? defaultValue : 0;
    return result;
}

bool IniFile::hasSection(std::string_view section) const { return findSection(section) != nullptr; }

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> names;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries) names.push_back(e.key);
    return names;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
}

std::string getPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    size_t bufferSize, const std::filesystem::path& file) {
    return IniFile::load(file).getString(section, key, defaultValue, bufferSize);
}

int getPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& file) {
    return IniFile::load(file).getInt(section, key, defaultValue);
}

bool writePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::filesystem::path& file) {
    section = trim(section);
    key = trim(key);
    // Blank names are refused before the file is touched.
    if (section.empty() || key.empty()) return false;
    std::vector<std::string> lines;
    {
        std::ifstream in(file, std::ios::binary);
        // Binary mode leaves any '\r' at the end of the line. A missing file simply yields no
        // lines.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // New lines follow the file's own line ends.
    const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    const std::string end = crlf ? "\r" : "";
    const std::string entry = std::string(key) + "=" + std::string(value) + end;

    auto isSectionLine = [](std::string_view line) { return !trim(line).empty() && trim(line).front() == '['; };
    auto sectionName = [](std::string_view line) {
        line = trim(line).substr(1);
        return trim(line.substr(0, line.find(']')));
    };
    std::size_t i = 0;
    while (i < lines.size() && !(isSectionLine(lines[i]) && equalsNoCase(sectionName(lines[i]), section))) ++i;
    if (i == lines.size()) {
        lines.push_back("[" + std::string(section) + "]" + end);
        lines.push_back(entry);
    } else {
        // Adding after this line keeps the blank lines before the next header in place. With
        // "[a]", "x=1", "", "[b]", a new key in a goes to index 2, right after x=1; in an empty
        // section it follows the header.
        std::size_t last = i;  // the section's last line that is not blank
        bool replaced = false;
        for (std::size_t j = i + 1; j < lines.size() && !isSectionLine(lines[j]); ++j) {
            const std::string_view line = trim(lines[j]);
            if (line.empty()) continue;
            last = j;
            const std::size_t eq = line.find('=');
            if (line.front() != ';' && eq != std::string_view::npos && equalsNoCase(trim(line.substr(0, eq)), key)) {
                lines[j] = entry;
                replaced = true;
                // Stopping at the first match changes the entry that the parser would return, and
                // leaves later duplicates alone.
                break;
            }
        }
        if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, entry);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    // Flushing before the test brings out errors of buffered writes; a failed open also gives
    // false.
    return static_cast<bool>(out.flush());
}

}  // namespace mv2::ini
