#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::ini {

// An INI file read the way the private-profile calls of Windows read it:
// sections and keys compare without case, names and values are trimmed, a value
// in matching quotes loses them, the first of two equal sections or keys wins,
// and lines beginning with ';' are comments.
class IniFile {
public:
    IniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty IniFile (every
    // look-up then returns its default, as the Windows call does).
    static IniFile load(const std::filesystem::path& file);
    static IniFile parse(std::string_view text);

    bool loaded() const { return loaded_; }

    // The value, or the default when the section or key is missing; cut to
    // bufferSize - 1 characters as a caller's buffer of that size would hold.
    std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          size_t bufferSize = kUnlimited) const;
    // The leading decimal integer of the value (sign allowed), else the default.
    int getInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

    bool hasSection(std::string_view section) const;
    // Key names of a section in file order (the first of duplicates only).
    std::vector<std::string> keys(std::string_view section) const;
    std::vector<std::string> sections() const;

    static constexpr size_t kUnlimited = static_cast<size_t>(-1);

private:
    struct Entry {
        std::string key, value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* findSection(std::string_view name) const;

    std::vector<Section> sections_;
    bool loaded_ = false;
};

// One-shot reads that open the file each time, as GetPrivateProfileString does.
std::string getPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    size_t bufferSize, const std::filesystem::path& file);
int getPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& file);
// Stores `value` under the key of the section, as WritePrivateProfileString does:
// the key's line is replaced, or added at the section's end, or the section is
// added at the file's end; other lines stay as they are. The file is made when
// missing (its folder is not). False when the file cannot be written.
bool writePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::filesystem::path& file);

}  // namespace mv2::ini
