// The change-avatar dialog on a real X display: each texture's preview shows the
// crop of its PNG twin that the dialog takes for that kind of texture.
#include "mainapp/src/server/change_player_dialog.h"

#include "platform/scene/image.h"
#include "platform/window/window_api.h"
#include "platform/window/window_system.h"
#include "testing/temp_data_root.h"
#include "testing/xvfb_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace mv2::mainapp {
namespace {

namespace fs = std::filesystem;
using namespace mv2::window;

struct Rgb {
    uint8_t r, g, b;
};

// A 64 x 64 blue picture whose square [x0, x1) x [y0, y1) is of another colour.
void writePicture(const fs::path& file, int x0, int y0, int x1, int y1, Rgb inside) {
    auto image = mv2::scene::Image::create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            uint8_t* p = image->pixel(x, y);
            p[0] = in ? inside.r : 0;
            p[1] = in ? inside.g : 0;
            p[2] = in ? inside.b : 255;
            p[3] = 255;
        }
    const auto bytes = mv2::scene::encodePng(*image);
    ASSERT_TRUE(bytes);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Pixels of the screen near a pure colour.
int countOf(const std::vector<uint8_t>& rgb, Rgb colour) {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += std::abs(rgb[i] - colour.r) < 40 && std::abs(rgb[i + 1] - colour.g) < 40 &&
             std::abs(rgb[i + 2] - colour.b) < 40;
    return n;
}

TEST(ChangeAvatarOnX, EachPreviewShowsTheCropOfItsPicture) {
    mv2::testing::XvfbServer server;
    std::string why;
    if (!server.start(why)) GTEST_SKIP() << why;
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    WindowSystem system(WindowSystem::Mode::Display);
    if (!system.hasDisplay()) GTEST_SKIP() << "SDL cannot open " << server.display();

    // The rider's crop is the square 10..30 x 4..24 of a 64-pixel picture, the
    // bike's 0..27.75 x 0..27.75: only there are the pictures red and green.
    mv2::testing::TempDataRoot root;
    writePicture(root.path() / "rider.png", 10, 4, 30, 24, {255, 0, 0});
    writePicture(root.path() / "bike.png", 0, 0, 28, 28, {0, 255, 0});
    mv2::mp::MV2PlayerRecord record{};
    record.port = 1;  // a participant is in the slot
    std::strcpy(record.name, "Ann");
    SlotTextures textures{(root.path() / "rider.dds").string(), (root.path() / "bike.dds").string()};
    std::vector<uint8_t> screen;
    int ticks = 0;
    ChangePlayerSetup setup{nullptr, &record, &textures, 3, {}, root.path()};
    setup.keepSessionRunning = [&] {
        // A few frames in, what the screen shows; then the dialog ends.
        if (++ticks != 10) return;
        screen = server.screenshot(0, 0, 1024, 768);
        postQuitMessage(0);
    };
    EXPECT_EQ(MV2ChangePlayer::Run(nullptr, setup), IDCANCEL);
    ASSERT_FALSE(screen.empty()) << "the display cannot be read";

    const int red = countOf(screen, {255, 0, 0}), green = countOf(screen, {0, 255, 0});
    const int blue = countOf(screen, {0, 0, 255});
    EXPECT_GT(red, 1000) << "the rider's preview";
    EXPECT_GT(green, 1000) << "the bike's preview";
    EXPECT_LT(blue, (red + green) / 10) << "nothing of the pictures outside their crops";
}

}  // namespace
}  // namespace mv2::mainapp
