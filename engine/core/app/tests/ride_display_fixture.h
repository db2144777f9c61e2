#pragma once

#include "engine/core/app/tests/course_ride_fixture.h"
#include "engine/core/form/engine_world_services.h"
#include "engine/world/ei2d.h"
#include "engine/world/screenshot_name.h"
#include "platform/scene/image.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

namespace mv2::core::testing {

// A box of the display: x, y from the bottom left, width and height, in pixels.
struct DisplayBox {
    float x, y, w, h;
};

// What the heads-up display shows of a ride of the bike's sample course: the view of
// the ride the engine filled for the last frame, and the pictures the camera writes.
class RideDisplayTest : public CourseRideTest {
protected:
    // Frames of a tenth of a second: the display's times are seconds long.
    static constexpr uint64_t kFrameMs = 100;

    RideDisplayTest() {
        prepareRide(0);
        mv2::testing::recordingEquipment().keepOnly = {"MovantrisComStop"};
        frameMs = kFrameMs;
    }
    using CourseRideTest::frames;
    // Frames of `each` ms for `ms` of the clock.
    void frames(uint64_t ms, uint64_t each) {
        const uint64_t kept = std::exchange(frameMs, each);
        frames(ms);
        frameMs = kept;
    }
    const EIHudFrame& hud() const { return MV2EngineWorldServices::Instance().HudFrame(); }
    EI2D& layer() { return *EngineImplementation::GetInstance()->camera->layer(); }

    // The picture the camera writes of the next frame; the file goes once it is read.
    std::shared_ptr<scene::Image> screenshot(uint64_t each = kFrameMs) {
        const _GameStruct& game = *engine()->GameData;
        const auto name = mv2::world::NextScreenshotName(game.CourseFolder, game.CourseFileName);
        engine()->GameData->ScreenshotRequest = true;
        frames(each, each);
        auto image = name ? scene::readImage(*name) : nullptr;
        if (name) std::filesystem::remove(*name);
        return image;
    }
    // How many pixels of the picture inside a box of the display pass a test.
    template <class Test>
    static int pixelsWhere(const scene::Image& image, DisplayBox box, Test test) {
        int count = 0;
        const int top = std::max(0, image.height - static_cast<int>(box.y + box.h));
        const int bottom = std::min(image.height, image.height - static_cast<int>(box.y));
        const int right = std::min(image.width, static_cast<int>(box.x + box.w));
        for (int row = top; row < bottom; ++row)
            for (int x = std::max(0, static_cast<int>(box.x)); x < right; ++x)
                if (test(image.pixel(x, row))) ++count;
        return count;
    }
    // ... that are within 40 of a colour in each channel.
    static int pixelsNear(const scene::Image& image, DisplayBox box, scene::RGBA colour) {
        return pixelsWhere(image, box, [&](const std::uint8_t* p) { return near(p, colour); });
    }
    // ... that are white or light grey (text, smoothed at its edges).
    static int lightPixels(const scene::Image& image, DisplayBox box) {
        return pixelsWhere(image, box, [](const std::uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 150; });
    }
    static bool near(const std::uint8_t* p, scene::RGBA colour) {
        return std::abs(p[0] - colour.red) < 40 && std::abs(p[1] - colour.green) < 40 &&
               std::abs(p[2] - colour.blue) < 40;
    }
};

}  // namespace mv2::core::testing
