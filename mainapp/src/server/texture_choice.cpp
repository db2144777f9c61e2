/*
 * Lets the user pick a texture file and turns the answer into the form that is kept. ChooseTexture
 * opens the dialog in the folder that CustomTextureFolder makes, then shortens paths inside the
 * program's folder.
 */
#include "mainapp/src/server/texture_choice.h"

#include "platform/window/message_box.h"
#include "platform/window/messages.h"

#include <system_error>

namespace mv2::mainapp {

namespace fs = std::filesystem;
using namespace mv2::window;

fs::path CustomTextureFolder(const fs::path& programFolder) {
    fs::path folder = programFolder / "Characters" / "UserCustomTextures" / "row";
    std::error_code ec;
    // A failure is ignored and the path returned all the same.
    fs::create_directories(folder, ec);
    return folder;
}

std::optional<std::string> ChooseTexture(HWND owner, const fs::path& programFolder, TextureKind kind) {
    const bool bike = kind == TextureKind::Bike;
    FileDialogRequest request;
    request.title = bike ? "Select a Bike Texture" : "Select a Rider Texture";
    request.initialFolder = CustomTextureFolder(programFolder).string();
    request.filter = bike ? "Bike Texture File (*.dds)|*.dds||" : "Rider Texture File (*.dds)|*.dds||";
    request.flags = OFN_NONETWORKBUTTON | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    ChooserResult chosen = fileOpenDialog(owner, request);
    if (chosen.result != IDOK || chosen.path.empty()) return std::nullopt;
    std::error_code ec;
    const std::string base = fs::weakly_canonical(programFolder, ec).string();
    // The slash after the base keeps a sibling out: with base /opt/game, /opt/game/a.dds becomes
    // ./a.dds, but /opt/game2/a.dds stays whole.
    if (!ec && !base.empty() && chosen.path.size() > base.size() && chosen.path.compare(0, base.size(), base) == 0 &&
        chosen.path[base.size()] == '/')
        return "." + chosen.path.substr(base.size());
    return chosen.path;
}

std::string PreviewFileOf(const std::string& texture) {
    // A text under three characters has no ending to replace and gives an empty name.
    if (texture.size() < 3) return {};
    return texture.substr(0, texture.size() - 3) + "png";
}

}  // namespace mv2::mainapp
