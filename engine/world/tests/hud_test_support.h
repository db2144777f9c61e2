#pragma once

#include "engine/world/hud.h"
#include "engine/world/tests/world_test_support.h"

#include <array>
#include <functional>

namespace mv2::world::testing {

// A 2D layer on a windowed camera of its own size, the engine object's records of a
// bike ride with a personal record, and a frame view with its timer running.
class HudTest : public WorldTest {
protected:
    void SetUp() override {
        game->PersonalData = std::make_unique<_PersonalDataStruct>();
        game->EquipmentStatus = 0;
    }

    EI2D& layerOn(int width, int height) {
        startWindowed();
        camera = std::make_unique<EICamera>();
        EXPECT_TRUE(camera->Add(width, height, 0, &lines, 1, false));
        const gpu::Rect whole{0, 0, width, height};
        camera->ResizeRwCamera(&whole, 0, 0);
        EXPECT_TRUE(camera->layer2D) << debugLog();
        return *camera->layer2D;
    }

    // A rider of a slot, riding.
    EIHudRider& putRider(int slot, int controlMode, const std::string& name = "") {
        frame.ridersExist = true;
        game->GameData->NumBikes = std::max(game->GameData->NumBikes, slot + 1);
        auto& entry = frame.riders[static_cast<std::size_t>(slot)];
        entry = EIHudRider{};
        entry->controlMode = controlMode;
        entry->name = name;
        return *entry;
    }

    // Draws into a cleared frame and reads its pixels back (rows from the top).
    std::shared_ptr<scene::Image> drawFrame(const std::function<void(EI2D&)>& draw) {
        EXPECT_TRUE(camera->PrepCamera({0, 0, 0, 255}));
        draw(*camera->layer2D);
        camera->GetRwCamera()->endUpdate();
        return camera->GetMainRwCamera()->raster->readPixels();
    }
    // The brightest red, green and blue in a box of pixels (top-left origin).
    static std::array<int, 3> brightest(const scene::Image& image, int x0, int y0, int x1, int y1) {
        std::array<int, 3> most{};
        for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x)
                for (int c = 0; c < 3; ++c)
                    most[static_cast<std::size_t>(c)] =
                        std::max(most[static_cast<std::size_t>(c)], int(image.pixel(x, y)[c]));
        return most;
    }
    // Pixels of a box that are mostly the colour (its channels within 60).
    static int countColour(const scene::Image& image, int x0, int y0, int x1, int y1, std::array<int, 3> colour) {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
                const std::uint8_t* p = image.pixel(x, y);
                n += std::abs(p[0] - colour[0]) < 60 && std::abs(p[1] - colour[1]) < 60 &&
                     std::abs(p[2] - colour[2]) < 60;
            }
        return n;
    }

    std::unique_ptr<EICamera> camera;
    EIHudFrame frame = runningFrame();

private:
    static EIHudFrame runningFrame() {
        EIHudFrame f;
        f.timer = EIHudFrame::Timer{};
        return f;
    }
};

}  // namespace mv2::world::testing
