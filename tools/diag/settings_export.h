#pragma once

#include <filesystem>
#include <string>

namespace mv2::diag {

// Writes a local-machine key with every value and subkey below it as a registry
// export text ("Windows Registry Editor Version 5.00", one [key] block each, the
// values as "name"="text", dword:hhhhhhhh or hex:bb,...). Values whose name holds
// "Password" are written as withheld: a mailed export carries no password. False,
// with the reason, when the key is missing or the file cannot be written.
bool ExportSettingsKey(const std::string& keyPath, const std::filesystem::path& file, std::string* error);

}  // namespace mv2::diag
