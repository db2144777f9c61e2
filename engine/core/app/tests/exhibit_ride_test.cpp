// A visit at the exhibit station, through the engine's start in the exhibit mode and
// its frames, on the course and screens that coursegen writes for the exhibit: the
// screens shown, told apart by their colours in the camera's pictures, from the
// instructions to the time-out and the conclusion that ends the ride.

#include "engine/core/app/tests/ride_display_fixture.h"
#include "tools/coursegen/exhibit_course.h"

#include <string>
#include <string_view>

namespace mv2::core::testing {
namespace {

using mv2::testing::recordingEquipment;

class ExhibitRide : public RideDisplayTest {
protected:
    ExhibitRide() {
        mv2::coursegen::CourseRequest request;
        request.dataFolder = root.path();
        course = mv2::coursegen::generateExhibitCourse(request);
        // A small screen keeps the software renderer's frames short.
        windows.setHeadlessMonitors({{{0, 0, 640, 480}, {0, 0, 640, 440}}});
    }
    // The exhibit image on top at a point of the picture (fractions of the screen
    // from its top left), "" for none of them.
    static std::string shownAt(const scene::Image& image, float u, float v) {
        const std::uint8_t* p = image.pixel(static_cast<int>(u * static_cast<float>(image.width)),
                                            static_cast<int>(v * static_cast<float>(image.height)));
        for (const auto& screen : mv2::coursegen::exhibitScreens())
            if (near(p, screen.colour)) return std::string(screen.name).substr(std::string_view("Kardosa_").size());
        return "";
    }
    // What shows over the whole screen, in the 3D view's place, in the prompts' corner
    // and in the heart-rate zones' corner.
    struct Shown {
        std::string middle, corner, prompt, zone;
    };
    Shown look() {
        const auto picture = screenshot(kStep);
        EXPECT_TRUE(picture);
        if (!picture) return {};
        return {shownAt(*picture, 0.3f, 0.5f), shownAt(*picture, 0.02f, 0.5f), shownAt(*picture, 0.75f, 0.25f),
                shownAt(*picture, 0.75f, 0.65f)};
    }
    int screenState() { return layer().kardosaScreen; }
    void visitor(float speed, int heartRate) {
        recordingEquipment().speed = speed;
        recordingEquipment().heartRate = heartRate;
    }

    static constexpr uint64_t kStep = 500;  // ms a frame: the visit is minutes long
};

TEST_F(ExhibitRide, AVisitStepsThroughItsScreensToTheTimeOutAndTheConclusionThatEndsIt) {
    ASSERT_FALSE(course.courseId.empty());
    ASSERT_EQ(MV2EngineStart(host, nullptr, "Kardosa", 0), 0);
    ASSERT_TRUE(engine()->GlobalData->KardosaMode);
    ASSERT_EQ(engine()->GameData->HUDMode, 3);
    // The companion video goes into the layer's corner; there is none here, so the
    // re-laid-out layer starts the visit from its instructions.
    engine()->GlobalData->KardosaVideoInLayer = true;
    visitor(0, 0);
    frames(kStep, kStep);
    ASSERT_EQ(screenState(), 8);
    EXPECT_EQ(look().middle, "Instructions");

    frames(6000, kStep);  // the instructions stay 5 s; the prompts alternate every second
    std::string prompts;
    for (int frame = 0; frame < 6; ++frame) prompts += look().prompt + " ";
    EXPECT_NE(prompts.find("StartPed01"), std::string::npos) << prompts;
    EXPECT_NE(prompts.find("StartPed02"), std::string::npos) << prompts;

    visitor(3, 155);  // pedalling, in the target zone (150 to 160)
    frames(kStep, kStep);
    ASSERT_EQ(screenState(), 4) << "riding";
    EXPECT_EQ(look().middle, "Instructions") << "over the riding screen at first";
    frames(5000, kStep);
    Shown riding = look();
    EXPECT_EQ(riding.corner, "Background");
    EXPECT_EQ(riding.middle, "") << "the course shows through the background";
    frames(15000, kStep);  // the heart rate has settled and the target shows
    riding = look();
    EXPECT_TRUE(riding.zone == "InTarget01" || riding.zone == "InTarget02") << riding.zone;
    EXPECT_TRUE(engine()->GlobalData->KardosaReachedTarget);
    EXPECT_EQ(engine()->GlobalData->KardosaStatusCode, 1);

    frames(100000, 1000);  // 120 s after the first pedal stroke
    ASSERT_EQ(screenState(), 6);
    EXPECT_EQ(look().middle, "SessionTimeout");
    visitor(0, 0);  // the visitor leaves the machine, which is no longer read: the speed runs down
    frames(10000, kStep);
    EXPECT_EQ(engine()->OwnSpeed, 0);
    EXPECT_EQ(screenState(), 6);

    frames(31000, 1000);  // standing still without a heart rate
    ASSERT_EQ(screenState(), 7);
    EXPECT_EQ(look().middle, "Conclusion");
    EXPECT_FALSE(form()->endRequested);
    frames(121000, 1000);
    EXPECT_TRUE(form() && form()->endRequested) << "the conclusion ended the ride";
    EXPECT_FALSE(MV2EngineDoGameLoop());
}

}  // namespace
}  // namespace mv2::core::testing
