// coursegen: writes a small course in the engine's formats, for tests and the demo
// ride.
//   coursegen [--sport 0-3] [--interval] [--exhibit] <data folder> [course number] [display name]
// --interval adds a warm-up and a repeat line to the course (interval_course.h);
// --exhibit adds the exhibit installation's screens beside it (exhibit_course.h).
#include "tools/coursegen/course_generator.h"
#include "tools/coursegen/exhibit_course.h"
#include "tools/coursegen/interval_course.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Accepts a decimal number only if it is the whole text: "12x" leaves `end` on the x and is
// refused, and the empty string is caught by its own test. A number too large for long comes back
// as the type's limit and fails the range check. `out` changes only on success.
bool readNumber(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || number < low || number > high) return false;
    out = number;
    return true;
}

}  // namespace

// Returns 2 for a bad command line, before anything is written, 1 when writing fails and 0 on
// success.
int main(int argc, char** argv) {
    mv2::coursegen::CourseRequest request;
    int first = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--sport") == 0) {
        long sport = 0;
        if (!readNumber(argv[2], 0, 3, sport)) {
            std::fprintf(stderr, "coursegen: the sport is 0 (bike), 1 (run), 2 (row) or 3 (pedal car)\n");
            return 2;
        }
        request.sport = static_cast<int>(sport);
        first = 3;
    }
    // Options are matched by position, in the order the usage text gives. Each one found moves
    // `first` on, so that it ends at the data folder.
    const bool interval = first < argc && std::strcmp(argv[first], "--interval") == 0;
    if (interval) ++first;
    const bool exhibit = first < argc && std::strcmp(argv[first], "--exhibit") == 0;
    if (exhibit) ++first;
    // For "coursegen --sport 1 data 12", argc is 5 and `first` is 3, which leaves 2: the folder
    // and the course number.
    const int rest = argc - first;
    if (rest < 1 || rest > 3) {
        std::fprintf(stderr,
                     "usage: coursegen [--sport 0-3] [--interval] [--exhibit] <data folder> [course number 1-999] "
                     "[display name]\n");
        return 2;
    }
    request.dataFolder = argv[first];
    if (rest >= 2) {
        long number = 0;
        if (!readNumber(argv[first + 1], 1, 999, number)) {
            std::fprintf(stderr, "coursegen: the course number must be 1 to 999\n");
            return 2;
        }
        request.courseNumber = static_cast<int>(number);
    }
    // The name is the third argument, so it can be given only together with a course number;
    // otherwise the request's default stays.
    if (rest == 3) request.displayName = argv[first + 2];
    const auto course =
        exhibit ? mv2::coursegen::generateExhibitCourse(request) : mv2::coursegen::generateCourse(request);
    // The order matters: the interval step needs the course id the generator returns, and it adds
    // to that course's folder and catalogue section, so it is skipped when generation failed.
    if (course.courseId.empty() ||
        (interval && !mv2::coursegen::writeIntervalCourse(request.dataFolder, course.courseId).ok)) {
        std::fprintf(stderr, "coursegen: could not write the course into %s\n", argv[first]);
        return 1;
    }
    std::printf("%s: %d sectors, course length %.1f ft, in %s\n", course.courseId.c_str(), course.sectorCount,
                course.courseLength, course.courseFolder.string().c_str());
    return 0;
}
