#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mv2::core {

// Secrets of the settings (the online passwords), kept out of the registry store in
// a file that only its owner can read (mode 0600), beside the registry file. Values
// are filed under the registry key path and value name they belong to, compared
// without case as registry names are.
class ProtectedValues {
public:
    explicit ProtectedValues(std::filesystem::path file) : file_(std::move(file)) {}
    // The file of the process's registry store: "<registry file>.protected".
    static ProtectedValues ForRegistry();

    bool Store(std::string_view keyPath, std::string_view name, std::string_view value) const;
    std::optional<std::string> Load(std::string_view keyPath, std::string_view name) const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace mv2::core
