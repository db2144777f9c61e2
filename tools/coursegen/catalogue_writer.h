#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mv2::coursegen {

using IniSection = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

// Puts sections into an INI file: a section of the same name (compared without
// case) is replaced whole, a catalogue section gets its keys replaced or added,
// other sections and lines stay as they were. Creates the file when missing.
bool mergeIniSections(const std::filesystem::path& file, const std::vector<IniSection>& replaced,
                      const IniSection& catalogueEntries);

}  // namespace mv2::coursegen
