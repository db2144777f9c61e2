#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mv2::diag {

// One file of the archive: its name there and either a file to copy or a text.
struct ArchiveEntry {
    std::string name;              // at most 100 characters
    std::filesystem::path source;  // empty: `text` is the file's content
    std::string text;
};

// Writes a tar archive (POSIX ustar) of the entries. An entry whose source file
// cannot be read is left out and named in `missing`. The archive appears whole or
// not at all; false, with the reason, when it cannot be written.
bool WriteReportArchive(const std::filesystem::path& archive, const std::vector<ArchiveEntry>& entries,
                        std::vector<std::string>* missing, std::string* error);

}  // namespace mv2::diag
