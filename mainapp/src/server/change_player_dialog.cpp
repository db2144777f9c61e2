/*
 * Shows a modal dialog for one player's name, gender and two custom textures, with a cropped
 * preview of each texture. Run creates the object on its stack and routes the window messages to
 * Handle. The controls are filled from the record and textures that setup_ points to, and only
 * OnOK writes back to them, so both must outlive the dialog. While it is open, a 50 ms timer calls
 * keepSessionRunning so that the session goes on.
 */
#include "mainapp/src/server/change_player_dialog.h"

#include "platform/window/window_api.h"

#include <fstream>
#include <iterator>

namespace mv2::mainapp {

using namespace mv2::window;

namespace {

using K = ControlKind;
namespace cs = control_style;
using C = MV2ChangePlayer;

}  // namespace

// Controls with the id -1 are labels that are never addressed later. The two pictures start
// hidden, and ShowPreview reveals them once an image has loaded.
DialogTemplate MV2ChangePlayer::Resource() {
    return {kResource,
            kCaption,
            300,
            200,
            "MS Shell Dlg",
            8,
            {
                {K::Static, -1, "Bike Number:", 7, 9, 60, 8, 0},
                {K::Static, IDC_BIKE_NUMBER, "", 70, 9, 30, 8, 0},
                {K::Static, -1, "Name that appears in session:", 7, 27, 110, 8, 0},
                {K::Edit, IDC_NAME, "", 120, 24, 170, 14, 0},
                {K::Static, -1, "Gender:", 7, 45, 60, 8, 0},
                {K::ListBox, IDC_GENDER, "", 120, 42, 60, 24, 0},
                {K::Static, -1, "Custom Rider Texture:", 7, 75, 80, 8, 0},
                {K::Edit, IDC_RIDER_TEXTURE, "", 90, 72, 180, 14, 0},
                {K::Button, IDC_BROWSE_RIDER, "...", 274, 72, 16, 14, 0},
                {K::Static, -1, "Custom Bike Texture:", 7, 93, 80, 8, 0},
                {K::Edit, IDC_BIKE_TEXTURE, "", 90, 90, 180, 14, 0},
                {K::Button, IDC_BROWSE_BIKE, "...", 274, 90, 16, 14, 0},
                {K::Picture, IDC_RIDER_PREVIEW, "", 20, 110, 70, 70, cs::Hidden},
                {K::Picture, IDC_BIKE_PREVIEW, "", 110, 110, 70, 70, cs::Hidden},
                {K::Button, IDOK, "OK", 186, 180, 50, 14, cs::Default},
                {K::Button, IDCANCEL, "Cancel", 240, 180, 50, 14, 0},
            }};
}

int MV2ChangePlayer::Run(HWND owner, const ChangePlayerSetup& setup) {
    MV2ChangePlayer dialog(setup);
    // Capturing the local object by reference works because runModal returns only after the dialog
    // has closed. Its result is passed on, IDOK after OnOK.
    return Dialog::runModal(Resource(), owner,
                            [&dialog](Dialog& d, UINT m, WPARAM w, LPARAM) { return dialog.Handle(d, m, w); });
}

// True means the message was handled here; false leaves it to the dialog code, which is also where
// a click on Cancel goes.
bool MV2ChangePlayer::Handle(Dialog& d, UINT message, WPARAM wParam) {
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(d); return true;
        case WM_TIMER:
            if (wParam != kSessionTimer) return false;
            OnTimer(d);
            return true;
        case WM_COMMAND:
            // Only button clicks count. Typing in a texture field does not refresh its preview;
            // browsing does.
            if (hiWord(wParam) != BN_CLICKED) return false;
            switch (loWord(wParam)) {
                case IDOK: OnOK(d); return true;
                case IDC_BROWSE_RIDER: BrowseTexture(d, TextureKind::Rider); return true;
                case IDC_BROWSE_BIKE: BrowseTexture(d, TextureKind::Bike); return true;
                default: return false;
            }
        default: return false;
    }
}

void MV2ChangePlayer::OnInitDialog(Dialog& d) {
    // The order matters: female gets index 0 and male index 1, the same numbers OnOK stores as
    // gender.
    d.addString(IDC_GENDER, "female");
    d.addString(IDC_GENDER, "male");
    d.setItemText(IDC_BIKE_NUMBER, std::to_string(setup_.slot));
    const mv2::mp::MV2PlayerRecord& r = *setup_.record;
    // A port of 0 marks a record without a player, which starts with an empty name and the first
    // gender.
    if (r.port != 0) {
        d.setItemText(IDC_NAME, r.name);
        // The remainder keeps the index within the two entries: a stored 3 selects 1, male.
        d.setCurrentSelection(IDC_GENDER, r.gender % 2);
        d.setItemText(IDC_RIDER_TEXTURE, setup_.textures->rider);
        d.setItemText(IDC_BIKE_TEXTURE, setup_.textures->bike);
        ShowPreview(d, TextureKind::Rider, setup_.textures->rider);
        ShowPreview(d, TextureKind::Bike, setup_.textures->bike);
    } else {
        d.setItemText(IDC_NAME, "");
        d.setCurrentSelection(IDC_GENDER, 0);
    }
    setTimer(d.hwnd(), kSessionTimer, 50);
}

bool MV2ChangePlayer::LoadTexturePreview(TextureKind kind, const std::string& file) {
    CGdiPlusPicture& p = previews_[static_cast<int>(kind)];
    const float* crop = kind == TextureKind::Rider ? kRiderCrop : kBikeCrop;
    p.SetCrop(crop[0], crop[1], crop[2], crop[3]);
    // The old picture is dropped before the file is opened, so a missing file leaves the preview
    // empty instead of showing the previous texture.
    p.Clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return p.SetImageData(bytes);
}

void MV2ChangePlayer::ShowPreview(Dialog& d, TextureKind kind, const std::string& texture) {
    const int id = kind == TextureKind::Rider ? IDC_RIDER_PREVIEW : IDC_BIKE_PREVIEW;
    CGdiPlusPicture& preview = previews_[static_cast<int>(kind)];
    // An empty name skips the file access. The Clear below is needed for that case, since
    // LoadTexturePreview did not run, and for data that could not be read as an image.
    const bool shown = !texture.empty() && LoadTexturePreview(kind, PreviewFileOf(texture));
    if (!shown) preview.Clear();
    // The control draws the crop at every paint of the dialog.
    preview.PaintInto(d, id);
    d.showItem(id, shown);
    invalidateRect(d.hwnd());
}

void MV2ChangePlayer::BrowseTexture(Dialog& d, TextureKind kind) {
    std::optional<std::string> chosen = ChooseTexture(d.hwnd(), setup_.programFolder, kind);
    // Without a choice, field and preview stay as they were. A choice changes only the dialog; the
    // textures themselves wait for OnOK.
    if (!chosen) return;
    d.setItemText(kind == TextureKind::Rider ? IDC_RIDER_TEXTURE : IDC_BIKE_TEXTURE, *chosen);
    ShowPreview(d, kind, *chosen);
}

void MV2ChangePlayer::OnOK(Dialog& d) {
    mv2::mp::MV2PlayerRecord& r = *setup_.record;
    // Name and texture texts are cut to their limits before they are stored.
    mv2::mp::CopyText(r.name, d.itemText(IDC_NAME).substr(0, kMaxName).c_str());
    // No selection counts as 0, the same as female.
    r.gender = d.currentSelection(IDC_GENDER) == 1 ? 1 : 0;
    setup_.textures->rider = d.itemText(IDC_RIDER_TEXTURE).substr(0, kMaxTexture);
    setup_.textures->bike = d.itemText(IDC_BIKE_TEXTURE).substr(0, kMaxTexture);
    // Stopped before the dialog ends, so no further tick is requested for a closing window.
    killTimer(d.hwnd(), kSessionTimer);
    d.endDialog(IDOK);
}

void MV2ChangePlayer::OnTimer(Dialog& d) {
    // The timer rests while the callback runs, so ticks cannot overlap or nest if it handles
    // messages itself. The 50 ms count from its end: a callback of 30 ms gives a tick about every
    // 80 ms.
    killTimer(d.hwnd(), kSessionTimer);
    if (setup_.keepSessionRunning) setup_.keepSessionRunning();
    setTimer(d.hwnd(), kSessionTimer, 50);
}

}  // namespace mv2::mainapp
