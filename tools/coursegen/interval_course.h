#pragma once

#include <filesystem>
#include <string>

namespace mv2::coursegen {

// What an interval course is written as, for the tests that ride its sections.
struct IntervalCourse {
    std::string warmupSpline, repSpline;    // the lines as the course names them
    float warmupLength = 0, repLength = 0;  // ft, as the course states them
    bool ok = false;
};

// Makes the sample course `courseId` (course_generator.h) an interval course: its
// description gains a warm-up line (the course loop) and a repeat line (the loop
// drawn in towards its first point, 0.6 of its size: it starts where the warm-up
// does, heads the same way and runs over the ground inside the road), both ASE shapes
// in the course folder, with their lengths. How many warm-up laps and repeats are
// ridden is the rider's setting (_CourseDataStruct.WarmupLaps, .Reps).
IntervalCourse writeIntervalCourse(const std::filesystem::path& dataFolder, const std::string& courseId);

}  // namespace mv2::coursegen
