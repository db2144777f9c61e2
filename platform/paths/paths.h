#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::paths {

// The folder that stands in for the common application-data folder: MV2_DATA_DIR
// when set, else the XDG data folder ($XDG_DATA_HOME, else ~/.local/share). The
// engine's product folders (Trelvan/Movantris2KT_for_Cycling, ...) live below it.
std::filesystem::path dataRoot();

// Creates a folder and its missing parents for the owner alone (mode 0700). An
// existing folder that every user may write loses that right. False on failure.
bool makeOwnerFolder(const std::filesystem::path& folder);

// Turns a path written for Windows ("Sounds\3.WAV", ".\Courses.txt") into a
// relative path with forward slashes, without "." components. Drive letters
// and ".." components are refused (nullopt): data files name places inside the
// folder they are read from, never outside it.
std::optional<std::filesystem::path> nativeRelative(std::string_view windowsPath);

// Resolves a Windows-style relative path below `base` to an existing file or
// folder, matching each component without regard to case. An exact match is
// preferred; among several case-insensitive matches the first in sorted order wins.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& base, std::string_view windowsPath);

// Files in `folder` (or in a folder named in the pattern, resolved as above) whose
// names match a wildcard pattern ("*.m2p", "Sounds\*.wav") without regard
// to case. Returned in sorted, stable order.
std::vector<std::filesystem::path> list(const std::filesystem::path& folder, std::string_view pattern);

// Case-insensitive wildcard match with * and ?, as the file search of Windows does.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace mv2::paths
