/*
 * Writes a normal course first and then one flat-coloured PNG per entry of the screen table. The
 * table supplies both the file name and the colour, so a new screen needs only a new row. The
 * background alone gets a transparent window, cut from the same fractions the header publishes. If
 * any step fails, the caller gets an empty course, though files already written stay on disk.
 */
#include "tools/coursegen/exhibit_course.h"

#include "platform/scene/image.h"

#include <system_error>

namespace mv2::coursegen {
namespace fs = std::filesystem;
using scene::RGBA;
namespace {

constexpr int kImageWidth = 160, kImageHeight = 100;

std::shared_ptr<scene::Image> screenImage(RGBA colour, bool window) {
    auto image = scene::Image::create(kImageWidth, kImageHeight);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            // Fractions are taken at pixel centres, so no pixel lies on the window's border. At
            // 160 x 100 the window opens columns 8 to 95 and rows 15 to 84: column 95 gives 0.597,
            // inside 0.6, and column 96 gives 0.603, outside.
            const float u = (static_cast<float>(x) + 0.5f) / kImageWidth;
            const float v = (static_cast<float>(y) + 0.5f) / kImageHeight;
            const bool open = window && u > kExhibitWindow.left && u < kExhibitWindow.right && v > kExhibitWindow.top &&
                              v < kExhibitWindow.bottom;
            std::uint8_t* p = image->pixel(x, y);
            p[0] = colour.red, p[1] = colour.green, p[2] = colour.blue;
            // Open pixels keep their colour and lose only their alpha.
            p[3] = open ? 0 : colour.alpha;
        }
    return image;
}

}  // namespace

const std::vector<ExhibitScreen>& exhibitScreens() {
    // Built on the first call and kept until the program ends, so the returned reference and the
    // name literals stay valid for callers.
    static const std::vector<ExhibitScreen> screens = {
        {"Kardosa_Background", {40, 40, 90, 255}},      {"Kardosa_Instructions", {200, 200, 200, 255}},
        {"Kardosa_SessionTimeout", {250, 120, 0, 255}}, {"Kardosa_Conclusion", {120, 250, 0, 255}},
        {"Kardosa_StartPed01", {200, 0, 0, 255}},       {"Kardosa_StartPed02", {0, 160, 0, 255}},
        {"Kardosa_VideoFrame", {250, 180, 220, 255}},   {"Kardosa_AboveTarget01", {200, 0, 200, 255}},
        {"Kardosa_AboveTarget02", {0, 200, 200, 255}},  {"Kardosa_InTarget01", {0, 0, 200, 255}},
        {"Kardosa_InTarget02", {200, 200, 0, 255}},     {"Kardosa_BelowTarget01", {100, 50, 0, 255}},
        {"Kardosa_NoHR01", {0, 100, 50, 255}},          {"Kardosa_NoHR02", {50, 0, 100, 255}},
        {"Kardosa_NoHR03", {100, 0, 50, 255}},
    };
    return screens;
}

GeneratedCourse generateExhibitCourse(const CourseRequest& request) {
    GeneratedCourse course = generateCourse(request);
    // The failed result goes back as it is, and no screens are written for a course that doesn't
    // exist.
    if (course.courseId.empty()) return course;
    const fs::path folder = request.dataFolder / "textures" / "Kardosa";
    std::error_code ec;
    fs::create_directories(folder, ec);
    bool ok = !ec;
    for (const ExhibitScreen& screen : exhibitScreens()) {
        // The background frames the 3D view; every other image covers what it spans.
        const bool window = std::string_view(screen.name) == "Kardosa_Background";
        ok = ok && scene::writeImage(*screenImage(screen.colour, window), (folder / screen.name).string() + ".png");
    }
    return ok ? course : GeneratedCourse{};
}

}  // namespace mv2::coursegen
