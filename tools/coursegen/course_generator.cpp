/*
 * Generates a complete course in the data folder and enters it in the catalogue. generateCourse
 * checks the request and derives the course id, then has the course files, the props and the
 * character files written, and merges the entry into Courses.txt last. A GeneratedCourse is filled
 * along the way with paths and counts, and the catalogue step reads its id and length from there.
 * File errors gather in one Writer, whose flag is tested just before the catalogue is touched.
 */
#include "tools/coursegen/course_generator.h"

#include "platform/scene/stream.h"
#include "tools/coursegen/catalogue_writer.h"
#include "tools/coursegen/character_files.h"
#include "tools/coursegen/course_blocks.h"
#include "tools/coursegen/course_dressing.h"
#include "tools/coursegen/course_textures.h"
#include "tools/coursegen/models.h"
#include "tools/coursegen/terrain.h"

#include <cstdio>
#include <system_error>

namespace mv2::coursegen {
namespace fs = std::filesystem;
using namespace mv2::scene;
namespace {

// The world, spline, block and tree files share this stem, and the catalogue entry builds its
// paths from it, so a change here reaches both.
constexpr const char* kCourseStem = "DemoLoop";

// Collects the first failure so the steps read as a list.
struct Writer {
    // Once false it stays false, and the short circuits below skip every later file. Arguments are
    // still evaluated, so models and images go on being built after a failure.
    bool ok = true;
    void image(const Image& picture, const fs::path& path) { ok = ok && writeImage(picture, path.string()); }
    void clump(const Clump& model, const fs::path& path) { ok = ok && model.writeFile(path.string()); }
    void clip(const AnimClip& clip, const fs::path& path) { ok = ok && clip.writeFile(path.string()); }
    void bytes(const std::vector<std::uint8_t>& content, const fs::path& path) {
        ok = ok && writeBytes(path.string(), content);
    }
    void folder(const fs::path& path) {
        std::error_code ec;
        // The error_code overload reports failure through ec instead of throwing. Missing parents
        // are created too, and a folder that already exists is no error, so a course can be
        // generated again.
        fs::create_directories(path, ec);
        ok = ok && !ec;
    }
};

// Fills in the paths and counts whether or not the writes succeed; they mean something only while
// w.ok holds, and generateCourse discards them otherwise.
void writeCourseFiles(Writer& w, const fs::path& folder, GeneratedCourse& course) {
    const fs::path textures = folder / "Textures";
    // Creates the course folder as the parent, which the world and spline files below need.
    w.folder(textures);
    const auto spline = courseSpline();
    const auto world = courseWorld(*spline);
    course.world = folder / (std::string(kCourseStem) + ".bsp");
    course.spline = folder / (std::string(kCourseStem) + ".spl");
    const auto stored = storedCourseSpline(*spline);
    // Measured on the stored form of the spline, the one written to disk, so that the catalogue's
    // "Length" describes the file and not the curve it was made from.
    course.courseLength = loadedCourseLength(*stored);
    course.sectorCount = world->numSectors();
    w.ok = w.ok && world->writeFile(course.world.string()) && stored->writeFile(course.spline.string());
    w.image(*grassImage(), textures / "Grass.dds");
    w.image(*roadImage(), textures / "Road.dds");
    w.image(*skyImage(), textures / "Horizon.dds");
    w.image(*lightmapImage(), textures / "LM_0.dds");

    // One list serves the stream, the sector tree and the tree index; the index names nodes by
    // these ids, so all three must come from the same blocks.
    const auto blocks = courseBlocks();
    course.blockCount = static_cast<int>(blocks.size());
    course.blockStream = folder / (std::string(kCourseStem) + ".rws");
    course.sectorTree = folder / (std::string(kCourseStem) + ".rwl");
    w.bytes(blockStreamBytes(blocks), course.blockStream);
    w.bytes(sectorTreeBytes(blocks), course.sectorTree);

    const auto extras = courseExtraModels();
    course.extraModels = folder / "extra.rw3";
    w.bytes(extraModelBytes(extras), course.extraModels);
    for (const ExtraModel& extra : extras) {
        // The name in the "extra.rw3" record, the model file and the texture file all come from
        // extra.name, which keeps the three in step.
        w.clump(*boxProp(extra.name, {1.2f, 1.5f, 1.2f}), folder / (extra.name + ".DFF"));
        w.image(*solidImage(150, 110, 60), textures / (extra.name + ".dds"));
    }

    const auto trees = courseTrees(blocks);
    course.treeCount = static_cast<int>(trees.size());
    course.treeIndex = folder / (std::string(kCourseStem) + ".tre");
    w.bytes(treeIndexBytes(trees), course.treeIndex);
    const fs::path sky = folder / "Sky";
    w.folder(sky);
    course.skyDome = sky / "backdrop.dff";
    w.clump(*skyDome("Horizon"), course.skyDome);
    // The dome's material names the texture "Horizon", so a copy goes into the sky folder beside
    // the one in the course's textures.
    w.image(*skyImage(), sky / "Horizon.dds");
    course.courseMap = textures / "map.dds";
    // 500 is the ground's half size from the block builder and 380 the loop's radius; the picture
    // fits the course only with both.
    w.image(*courseMapImage(500, 380), course.courseMap);
}

// The models the engine takes from the data folder's "Props": the tree type and the
// props the course dressing places.
void writeProps(Writer& w, const fs::path& dataFolder) {
    const fs::path props = dataFolder / "Props";
    // Creating the deepest folder also makes "Props" and "Textures", which the files below need.
    w.folder(props / "Textures" / "Billboard");
    // The tree index stores this same constant, so the file is found under the name its records
    // give.
    w.clump(*treeModel(), props / kTreeModel);
    w.image(*solidImage(40, 100, 40), props / "Textures" / "Oak.dds");
    w.clump(*boxProp("FinishLine", {12, 0.1f, 1}), props / "FinishLine.DFF");
    w.image(*solidImage(240, 240, 240), props / "Textures" / "FinishLine.dds");
    w.clump(*boxProp("DirArrow", {0.5f, 0.1f, 1.5f}), props / "DirArrow.DFF");
    w.image(*solidImage(40, 200, 40), props / "Textures" / "DirArrow.dds");
    w.clump(*boxProp("Billboard01", {4, 3, 0.2f}), props / "Billboard01.DFF");
    w.image(*solidImage(200, 40, 40), props / "Textures" / "Billboard" / "Billboard01.dds");
}

bool writeCatalogue(const CourseRequest& request, const GeneratedCourse& course, const SportCourse& sport,
                    const IniSection& style) {
    // The catalogue's paths are relative to the data folder and use backslashes; the prefix ends
    // in one, so file names can be appended directly.
    const std::string c = "Courses\\" + course.courseId + "\\";
    char length[32];
    // Rounded to one decimal, as text: a length of 1234.56 becomes "1234.6".
    std::snprintf(length, sizeof length, "%.1f", course.courseLength);
    const IniSection courseSection{course.courseId,
                                   {{"BSP", c + kCourseStem + ".bsp"},
                                    {"TexturePath", c + "Textures\\"},
                                    {"HorizonTextures", c + "Sky\\"},
                                    {"Spline", c + kCourseStem + ".spl"},
                                    {"Length", length},
                                    {"StartAlt", "1000"},
                                    {"LoopedSpline", "1"},
                                    {"Sectors", "0"},
                                    {"PassSide", "0"},
                                    {"AmbientLight", "0.5"},
                                    {"CharStyle", std::to_string(sport.charStyle)},
                                    {"Motorcycle", "0"},
                                    {"NumAmbientWaves", "0"}}};
    // The course's section, the style section that its "CharStyle" refers to and the line that
    // lists the id under the sport go in with a single merge.
    return mergeIniSections(request.dataFolder / "Courses.txt", {courseSection, style},
                            {sport.catalogueSection, {{course.courseId, request.displayName}}});
}

}  // namespace

GeneratedCourse generateCourse(const CourseRequest& request) {
    const SportCourse* sport = sportCourse(request.sport);
    // Rejected before anything is written. The upper limit keeps the number within the three
    // digits of a format such as "BK2-%03d", where 7 gives "BK2-007"; the null check has to come
    // before idFormat is read.
    if (request.courseNumber < 1 || request.courseNumber > 999 || !sport) return {};
    GeneratedCourse course;
    char id[16];
    std::snprintf(id, sizeof id, sport->idFormat, request.courseNumber);
    course.courseId = id;
    course.courseFolder = request.dataFolder / "Courses" / course.courseId;

    Writer w;
    // Has to run before writeCatalogue, which needs the course length set here.
    writeCourseFiles(w, course.courseFolder, course);
    writeProps(w, request.dataFolder);
    const CharacterFiles characters = writeCharacterFiles(request.sport, request.dataFolder);
    course.vehicleModel = characters.vehicleModel;
    course.riderModel = characters.riderModel;
    course.animationClips = characters.animationClips;
    // The catalogue comes last, and the short circuit leaves it alone after any failure, so no
    // course is listed without its files. Files already written stay on disk, and the caller gets
    // a default GeneratedCourse.
    if (!w.ok || !characters.ok || !writeCatalogue(request, course, *sport, characters.style)) return {};
    return course;
}

}  // namespace mv2::coursegen
