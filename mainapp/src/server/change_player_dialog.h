#pragma once

#include "engine/mp/records.h"
#include "mainapp/src/frame/picture.h"
#include "mainapp/src/server/lan_race.h"
#include "mainapp/src/server/server_engine.h"
#include "mainapp/src/server/texture_choice.h"
#include "platform/window/dialog.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mv2::mainapp {

struct ChangePlayerSetup {
    const ServerEngine* engine = nullptr;
    mv2::mp::MV2PlayerRecord* record = nullptr;  // the slot's record, changed on OK
    SlotTextures* textures = nullptr;            // the slot's textures, changed on OK
    int slot = 0;
    // Keeps the session running while the dialog is open (every 50 ms).
    std::function<void()> keepSessionRunning;
    std::filesystem::path programFolder = ".";
};

// The change-avatar dialog of the LAN server window: a participant's name, gender
// and custom rider and bike textures, with a preview of each texture's picture:
// the PNG file beside the texture, of which a crop shows.
// The session keeps running while it is open.
class MV2ChangePlayer {
public:
    enum : int {
        kResource = 2003,
        IDC_BIKE_NUMBER = 1061,
        IDC_NAME = 3007,
        IDC_GENDER = 1062,
        IDC_RIDER_TEXTURE = 3011,
        IDC_BIKE_TEXTURE = 3012,
        IDC_BROWSE_RIDER = 3013,
        IDC_BROWSE_BIKE = 3014,
        IDC_RIDER_PREVIEW = 3015,
        IDC_BIKE_PREVIEW = 3017,
    };
    static constexpr uintptr_t kSessionTimer = 902;
    static constexpr const char* kCaption = "Change Avatar Name, Gender and Textures";
    // The record's name and a texture path hold at most this many characters.
    static constexpr size_t kMaxName = 100, kMaxTexture = 259;
    static constexpr float kRiderCrop[4] = {0.15625f, 0.0625f, 0.3125f, 0.3125f};
    static constexpr float kBikeCrop[4] = {0, 0, 0.43359375f, 0.43359375f};

    static mv2::window::DialogTemplate Resource();
    // Modal; IDOK when the change was taken into the record and the textures.
    static int Run(mv2::window::HWND owner, const ChangePlayerSetup& setup);

    explicit MV2ChangePlayer(const ChangePlayerSetup& setup) : setup_(setup) {}
    // Reads the whole picture file into that kind's preview, with that kind's crop;
    // false when it cannot be read or holds no PNG picture (the preview is then empty).
    bool LoadTexturePreview(TextureKind kind, const std::string& file);
    const CGdiPlusPicture& Preview(TextureKind kind) const { return previews_[static_cast<int>(kind)]; }

private:
    bool Handle(mv2::window::Dialog& d, mv2::window::UINT message, mv2::window::WPARAM wParam);
    void OnInitDialog(mv2::window::Dialog& d);
    void OnOK(mv2::window::Dialog& d);
    void BrowseTexture(mv2::window::Dialog& d, TextureKind kind);
    void ShowPreview(mv2::window::Dialog& d, TextureKind kind, const std::string& texture);
    void OnTimer(mv2::window::Dialog& d);

    ChangePlayerSetup setup_;
    CGdiPlusPicture previews_[2];
};

}  // namespace mv2::mainapp
