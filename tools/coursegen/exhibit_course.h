#pragma once

#include "platform/scene/color.h"
#include "tools/coursegen/course_generator.h"

#include <vector>

namespace mv2::coursegen {

// One image of the exhibit installation, by the texture name the engine reads.
struct ExhibitScreen {
    const char* name;    // "Kardosa_Background", ...
    scene::RGBA colour;  // its one colour, so that a picture of the screen tells which one shows
};

// Every image the exhibit mode shows: the whole-screen background, instructions,
// time-out and conclusion, the two pedalling prompts and the video frame (upper
// right quarter), and the heart-rate zone images (lower right quarter).
const std::vector<ExhibitScreen>& exhibitScreens();

// Where the background leaves the 3D view uncovered, as fractions of the screen
// from its top left corner: the exhibit mode draws the riders left of its panels.
struct ExhibitWindow {
    float left, top, right, bottom;
};
constexpr ExhibitWindow kExhibitWindow{0.05f, 0.15f, 0.6f, 0.85f};

// The sample course of the request and, beside it, the exhibit installation: its
// screens in "<data folder>/textures/Kardosa/", where an engine started in the data
// folder finds them ("./textures/Kardosa/"). Empty (no courseId) when a file could
// not be written.
GeneratedCourse generateExhibitCourse(const CourseRequest& request);

}  // namespace mv2::coursegen
