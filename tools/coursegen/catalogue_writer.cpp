/*
 * Merges sections into an INI file by reading it into blocks, changing those in memory and writing
 * everything back. The catalogue section is updated key by key first, then the replaced sections
 * are refilled, so a section named in both ends up with the replaced entries only. Kept lines lose
 * their outer blanks, empty lines are dropped and line ends become CRLF.
 */
#include "tools/coursegen/catalogue_writer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace mv2::coursegen {
namespace {

std::string lower(std::string text) {
    // The unsigned char matters: tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

struct Block {
    std::string name;  // empty for lines before the first section
    std::vector<std::string> lines;
};

std::vector<Block> readBlocks(const std::filesystem::path& file) {
    // The nameless first block always exists, so back() is valid before any header, and a missing
    // file simply yields this one block.
    std::vector<Block> blocks(1);
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
            blocks.push_back({t.substr(1, t.size() - 2), {}});
        else if (!t.empty())
            blocks.back().lines.push_back(t);
    }
    return blocks;
}

// A line without "=" counts as a key as a whole.
std::string keyOf(const std::string& line) { return lower(trim(line.substr(0, line.find('=')))); }

}  // namespace

bool mergeIniSections(const std::filesystem::path& file, const std::vector<IniSection>& replaced,
                      const IniSection& catalogue) {
    auto blocks = readBlocks(file);
    auto find = [&](const std::string& name) {
        // Skips the nameless block, which is not a section.
        return std::find_if(blocks.begin() + 1, blocks.end(),
                            [&](const Block& b) { return lower(b.name) == lower(name); });
    };
    auto cat = find(catalogue.first);
    if (cat == blocks.end()) {
        blocks.push_back({catalogue.first, {}});
        // push_back may move the blocks, so the iterator is taken anew.
        cat = blocks.end() - 1;
    }
    for (const auto& [key, value] : catalogue.second) {
        const auto at =
            std::find_if(cat->lines.begin(), cat->lines.end(), [&](const auto& l) { return keyOf(l) == lower(key); });
        if (at != cat->lines.end())
            *at = key + "=" + value;
        else
            cat->lines.push_back(key + "=" + value);
    }
    for (const auto& [name, entries] : replaced) {
        auto block = find(name);
        if (block == blocks.end()) {
            blocks.push_back({name, {}});
            block = blocks.end() - 1;
        }
        block->lines.clear();
        for (const auto& [key, value] : entries) block->lines.push_back(key + "=" + value);
    }
    std::ostringstream out;
    for (const Block& block : blocks) {
        if (!block.name.empty()) out << '[' << block.name << "]\r\n";
        for (const auto& line : block.lines) out << line << "\r\n";
        // An empty nameless block writes nothing, so the file does not begin with a blank line.
        if (!block.name.empty() || !block.lines.empty()) out << "\r\n";
    }
    std::ofstream file_out(file, std::ios::binary | std::ios::trunc);
    file_out << out.str();
    return static_cast<bool>(file_out);
}

}  // namespace mv2::coursegen
