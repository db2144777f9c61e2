#pragma once

#include <filesystem>

namespace mv2::mainapp {

// The menus' background follows the edition: the "value" attribute of the first
// "selectBackground" element under "config" and then "backgrounds" in the menus'
// configuration file is made `edition` + 1. The file is saved only when the value
// changes; a file that does not load, or holds no such element, is left as it is.
// True when the file was rewritten.
bool SelectMenuBackground(const std::filesystem::path& file, int edition);

}  // namespace mv2::mainapp
