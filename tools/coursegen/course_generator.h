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
    int sport = 0;  // 0 bike (BK2-), 1 run (RN2-), 2 row (RW2-), 3 pedal car (VK2-)
};

// The files written, for callers and tests that read them back.
struct GeneratedCourse {
    std::string courseId;                // "BK2-001"
    std::filesystem::path courseFolder;  // <data>/Courses/BK2-001
    std::filesystem::path world;         // the main course file (our world chunk)
    std::filesystem::path spline;        // the course spline
    std::filesystem::path blockStream;   // the terrain blocks' optimized stream (DemoLoop.rws)
    std::filesystem::path sectorTree;    // the blocks' sector tree (DemoLoop.rwl)
    std::filesystem::path extraModels;   // extra.rw3, beside the world
    std::filesystem::path treeIndex;     // the trees of the blocks (DemoLoop.tre)
    std::filesystem::path skyDome;       // <course>/Sky/backdrop.dff
    std::filesystem::path courseMap;     // the course-map picture, Textures/map.dds
    std::filesystem::path vehicleModel;  // the sport's first vehicle (Characters/RoadBike/RoadBike01.dff)
    std::filesystem::path riderModel;    // its male rider; empty for runners, who have none
    float courseLength = 0;              // feet along the spline
    int sectorCount = 0;
    int blockCount = 0;
    int treeCount = 0;       // trees on the blocks, all of one type
    int animationClips = 0;  // per model
};

// Writes the course: a world of four terrain sectors and a road sector, the
// course spline along the road, the terrain as blocks of a sector tree (their stream
// and tree), the trees on the blocks, two extra models beside the road, the sky dome,
// the course-map picture, the props the engine places (finish line, direction arrow,
// a billboard), the textures and lightmap, the sport's riders and
// vehicles with their clips, collision models and textures (character_files.h), and the
// course's entries in Courses.txt (created, or its sections replaced). The same
// request always gives the same bytes. Empty (no courseId) when a file could not be written.
GeneratedCourse generateCourse(const CourseRequest& request);

}  // namespace mv2::coursegen
