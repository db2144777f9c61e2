// coursegen: writes a small bike course in the engine's formats, for tests and
// the demo ride.
//   coursegen <data folder> [course number] [display name]
#include "tools/coursegen/course_generator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: coursegen <data folder> [course number 1-999] [display name]\n");
        return 2;
    }
    mv2::coursegen::CourseRequest request;
    request.dataFolder = argv[1];
    if (argc >= 3) {
        char* end = nullptr;
        const long number = std::strtol(argv[2], &end, 10);
        if (*end != '\0' || number < 1 || number > 999) {
            std::fprintf(stderr, "coursegen: the course number must be 1 to 999\n");
            return 2;
        }
        request.courseNumber = static_cast<int>(number);
    }
    if (argc == 4) request.displayName = argv[3];
    const auto course = mv2::coursegen::generateCourse(request);
    if (course.courseId.empty()) {
        std::fprintf(stderr, "coursegen: could not write the course into %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d sectors, course length %.1f ft, in %s\n", course.courseId.c_str(), course.sectorCount,
                course.courseLength, course.courseFolder.string().c_str());
    return 0;
}
