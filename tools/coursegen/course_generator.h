#pragma once

#include <filesystem>
#include <string>

namespace mv2::coursegen {

// What to write: a bike course loop in a data folder (the folder that holds
// Courses.txt, Courses\BK2-nnn\ and Characters\).
struct CourseRequest {
    std::filesystem::path dataFolder;
    int courseNumber = 1;  // BK2-001
    std::string displayName = "Demo Loop";
};

// The files written, for callers and tests that read them back.
struct GeneratedCourse {
    std::string courseId;                // "BK2-001"
    std::filesystem::path courseFolder;  // <data>/Courses/BK2-001
    std::filesystem::path world;         // the main course file (our world chunk)
    std::filesystem::path spline;        // the course spline
    std::filesystem::path vehicleModel;  // <data>/Characters/RoadBike/RoadBike01.dff
    std::filesystem::path riderModel;    // <data>/Characters/RoadBike/RoadRiderMale.dff
    float courseLength = 0;              // feet along the spline
    int sectorCount = 0;
    int animationClips = 0;  // per model
};

// Writes the course: a world of four terrain sectors and a road sector, the
// course spline along the road, the textures and lightmap, a road bike and a
// rider with their animation clips, UV animations and collision model, and the
// course's entries in Courses.txt (created, or its sections replaced). The same
// request always gives the same bytes. Empty (no courseId) when a file could not be written.
GeneratedCourse generateCourse(const CourseRequest& request);

}  // namespace mv2::coursegen
