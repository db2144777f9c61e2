#pragma once

#include <filesystem>
#include <string>

namespace mv2::coursegen {

// What the demo course's traffic and script props are written as: for tests that ride
// the course with cars or walkers on its road and with gates and obstacles of its
// scripts.
struct GeneratedTraffic {
    std::string pathName;                  // the traffic path as the course names it ("Courses\BK2-001\Traffic01.ase")
    std::string modelMask, textureFolder;  // the vehicle style's model mask and texture folder
    float pathLength = 0;                  // ft, as the course states it
    bool ok = false;
};

// A traffic path along the course's road (an ASE shape of the loop's control points),
// a car ("aicarcar01.dff", 14 ft long with its four tyres, and its collision model) in
// "Props1/Traffic", a walker ("Walker01.dff") in "Props1/Walkers", and the course's
// keys that name them in Courses.txt: one traffic spline of sector 1 and vehicle style
// 1 (cars) or, with `walkers`, 4. How many vehicles ride is the rider's setting
// (_CourseDataStruct.NumNPCVehicles), left to the caller.
GeneratedTraffic writeCourseTraffic(const std::filesystem::path& dataFolder, const std::string& courseId, bool walkers);

// The models of the sample course scripts (course_scripts.h): gate i standing across
// the road (20 ft wide) (i + 1) x `gateSpacing` ft along the loop from its start, in
// the course folder beside the scripts, and the goal prop and the obstacles in the data
// folder's "Props".
bool writeScriptProps(const std::filesystem::path& dataFolder, const std::filesystem::path& courseFolder, int gates,
                      float gateSpacing, int objects);

}  // namespace mv2::coursegen
