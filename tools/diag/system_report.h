#pragma once

#include <filesystem>
#include <string>

namespace mv2::diag {

// Writes the text report of the machine that support reads beside the log: the
// system, processor, memory, display, graphics devices, sound cards and serial
// ports, as far as this machine tells them. False, with the reason, when the file
// cannot be written.
bool WriteSystemReport(const std::filesystem::path& file, std::string* error);

}  // namespace mv2::diag
