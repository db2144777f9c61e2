// Course descriptions: the catalogue and course sections of Courses.txt.
#include "engine/core/course_description.h"
#include "engine/core/course_catalogue.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/working_folder.h"
#include "fuzz/fuzz_target.h"
#include "tools/coursegen/course_generator.h"

#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static's initialiser sets the working folder on the first input only, before the readers
    // look for Courses.txt.
    static const bool once = (mv2::core::setWorkingFolder(mv2::fuzz::scratchFolder()), true);
    (void)once;
    mv2::fuzz::writeScratchFile("Courses.txt", std::span(data, size));
    CourseNames names;
    ReadCourseNameTable(names, nullptr);
    // Record and game data are new for each of the four sports, so no lookup starts from another's
    // leftovers.
    for (int sport = 0; sport < 4; ++sport) {
        _CourseDataStruct record;
        record.NumNPCVehicles = 5;  // the traffic style is read too
        _GameStruct game;
        ReadCourseDescription(&record, &game, sport, 0);
        CopyCourseDescriptionToGameData(&record, &game);
        ReadCourseDisplayName(&record, sport, 1);
        // Comes last, after the copy and the display name have used the record.
        FreeCourseDescription(&record);
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    coursegen::CourseRequest request;
    request.dataFolder = scratchFolder() + "/seed-course";
    coursegen::generateCourse(request);
    // Only Courses.txt is taken from the generated course; if it did not open, the seed would be
    // empty.
    std::ifstream in(request.dataFolder / "Courses.txt", std::ios::binary);
    return {Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}
