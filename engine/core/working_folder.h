#pragma once

#include <filesystem>

namespace mv2::core {

// The program's working folder, against which the files the system names
// relative to it (".\Courses.txt", "Sounds\...") are found. The process's current
// folder unless set; tests point it at a fixture folder.
std::filesystem::path workingFolder();
void setWorkingFolder(const std::filesystem::path& folder);

// A file named relative to the working folder, found without regard to case; the
// plain joined path when nothing matches (so a caller's open reports it missing).
std::filesystem::path workingFile(const char* windowsPath);

}  // namespace mv2::core
