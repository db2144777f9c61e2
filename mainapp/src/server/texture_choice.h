#pragma once

#include "platform/window/win32_types.h"

#include <filesystem>
#include <optional>
#include <string>

namespace mv2::mainapp {

enum class TextureKind { Rider = 0, Bike = 1 };

// The folder of the users' own textures below the program's folder, made when
// missing: "Characters/UserCustomTextures/row".
std::filesystem::path CustomTextureFolder(const std::filesystem::path& programFolder);

// Asks for a rider or bike texture (.dds) in the custom texture folder. A file
// inside the program's folder comes back relative to it ("./Characters/..."),
// any other as its full path; nothing on Cancel.
std::optional<std::string> ChooseTexture(mv2::window::HWND owner, const std::filesystem::path& programFolder,
                                         TextureKind kind);

// The picture file beside a texture: its last three characters replaced by "png".
std::string PreviewFileOf(const std::string& texture);

}  // namespace mv2::mainapp
