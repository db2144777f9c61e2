#include "tools/coursegen/course_generator.h"

#include "platform/scene/stream.h"
#include "tools/coursegen/catalogue_writer.h"
#include "tools/coursegen/course_textures.h"
#include "tools/coursegen/models.h"
#include "tools/coursegen/terrain.h"

#include <cstdio>
#include <system_error>

namespace mv2::coursegen {
namespace fs = std::filesystem;
using namespace mv2::scene;
namespace {

constexpr const char* kCourseStem = "DemoLoop";
constexpr const char* kBikeStem = "RoadBike01";
constexpr const char* kVehicleBaseTexture = "RoadBikeBase";
const char* const kColours[] = {"Red",    "Green",  "Blue", "Yellow", "White",
                                "Orange", "Purple", "Cyan", "Maroon", "Black"};
const RGBA kColourValues[] = {{200, 30, 30, 255},   {30, 160, 40, 255},  {40, 70, 200, 255},  {230, 210, 40, 255},
                              {240, 240, 240, 255}, {240, 140, 30, 255}, {130, 40, 170, 255}, {40, 200, 210, 255},
                              {120, 20, 40, 255},   {25, 25, 25, 255}};

// Collects the first failure so the steps read as a list.
struct Writer {
    bool ok = true;
    void image(const Image& picture, const fs::path& path) { ok = ok && writeImage(picture, path.string()); }
    void clump(const Clump& model, const fs::path& path) { ok = ok && model.writeFile(path.string()); }
    void clip(const AnimClip& clip, const fs::path& path) { ok = ok && clip.writeFile(path.string()); }
    void folder(const fs::path& path) {
        std::error_code ec;
        fs::create_directories(path, ec);
        ok = ok && !ec;
    }
};

std::string numbered(const std::string& stem, int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "-%02d.anm", n);
    return stem + buffer;
}

void writeCourseFiles(Writer& w, const fs::path& folder, GeneratedCourse& course) {
    const fs::path textures = folder / "Textures";
    w.folder(textures);
    const auto spline = courseSpline();
    const auto world = courseWorld(*spline);
    course.world = folder / (std::string(kCourseStem) + ".bsp");
    course.spline = folder / (std::string(kCourseStem) + ".spl");
    const auto stored = storedCourseSpline(*spline);
    course.courseLength = loadedCourseLength(*stored);
    course.sectorCount = world->numSectors();
    w.ok = w.ok && world->writeFile(course.world.string()) && stored->writeFile(course.spline.string());
    w.image(*grassImage(), textures / "Grass.dds");
    w.image(*roadImage(), textures / "Road.dds");
    w.image(*skyImage(), textures / "Horizon.dds");
    w.image(*lightmapImage(), textures / "LM_0.dds");
}

void writeCharacterFiles(Writer& w, const fs::path& folder, GeneratedCourse& course) {
    const fs::path textures = folder / "Textures";
    w.folder(textures);
    course.vehicleModel = folder / (std::string(kBikeStem) + ".dff");
    w.clump(*roadBike(kVehicleBaseTexture), course.vehicleModel);
    w.clump(*roadBikeCollision(), folder / (std::string(kBikeStem) + "Collision.dff"));
    w.ok = w.ok && writeFileWith((folder / (std::string(kBikeStem) + ".uva")).string(),
                                 [](Stream& s) { return roadBikeUVAnims()->streamWrite(s); });
    for (const char* rider : {"RoadRiderMale", "RoadRiderFemale"}) {
        const std::string stem = (folder / rider).string();
        w.clump(*coursegen::rider(std::string(rider) + "_Red"), stem + ".dff");
        w.clump(*coursegen::rider(std::string(rider) + "_Red"), stem + "Crash.dff");
        w.clip(*riderClip(1), stem + "Crash.anm");
        for (int n = 1; n <= kAnimationClips; ++n) w.clip(*riderClip(n), numbered(stem, n));
    }
    course.riderModel = folder / "RoadRiderMale.dff";
    for (int n = 1; n <= kAnimationClips; ++n) w.clip(*roadBikeClip(n), numbered((folder / kBikeStem).string(), n));
    course.animationClips = kAnimationClips;

    w.image(*solidImage(180, 180, 190), textures / (std::string(kVehicleBaseTexture) + ".png"));
    w.image(*solidImage(30, 30, 30), textures / "Wheel.png");
    w.image(*solidImage(240, 240, 250), textures / "Bottle.png");
    for (std::size_t c = 0; c < std::size(kColours); ++c) {
        const RGBA v = kColourValues[c];
        const auto picture = solidImage(v.red, v.green, v.blue);
        const std::string colour = kColours[c];
        w.image(*picture, textures / ("RoadBike02_" + colour + ".png"));
        w.image(*picture, textures / ("RoadRiderMale_" + colour + ".png"));
        w.image(*picture, textures / ("RoadRiderFemale_" + colour + ".png"));
    }
}

bool writeCatalogue(const CourseRequest& request, const GeneratedCourse& course) {
    const std::string c = "Courses\\" + course.courseId + "\\";
    const std::string chars = "Characters\\RoadBike\\";
    char length[32];
    std::snprintf(length, sizeof length, "%.1f", course.courseLength);
    const IniSection courseSection{course.courseId,
                                   {{"BSP", c + kCourseStem + ".bsp"},
                                    {"TexturePath", c + "Textures\\"},
                                    {"HorizonTextures", c + "Textures\\Horizon"},
                                    {"Spline", c + kCourseStem + ".spl"},
                                    {"Length", length},
                                    {"StartAlt", "1000"},
                                    {"LoopedSpline", "1"},
                                    {"Sectors", "0"},
                                    {"PassSide", "0"},
                                    {"AmbientLight", "0.5"},
                                    {"CharStyle", "1"},
                                    {"Motorcycle", "0"},
                                    {"NumAmbientWaves", "0"}}};
    const IniSection style{"CharStyle0001",
                           {{"NumCharDFFs", "2"},
                            {"CharTexPath", chars + "Textures\\"},
                            {"CharDFFFemale", chars + "RoadRiderFemale.dff"},
                            {"CharDFFMale", chars + "RoadRiderMale.dff"},
                            {"NumVehicleDFFs", "1"},
                            {"VehicleTexPath", chars + "Textures\\"},
                            {"NumVehicleTypes", "1"},
                            {"VehicleDFFName00", "Road Bike"},
                            {"VehicleDFF00", chars + kBikeStem + ".dff"},
                            {"VehicleBaseTex00", kVehicleBaseTexture}}};
    return mergeIniSections(request.dataFolder / "Courses.txt", {courseSection, style},
                            {"Bike Courses", {{course.courseId, request.displayName}}});
}

}  // namespace

GeneratedCourse generateCourse(const CourseRequest& request) {
    if (request.courseNumber < 1 || request.courseNumber > 999) return {};
    GeneratedCourse course;
    char id[16];
    std::snprintf(id, sizeof id, "BK2-%03d", request.courseNumber);
    course.courseId = id;
    course.courseFolder = request.dataFolder / "Courses" / course.courseId;

    Writer w;
    writeCourseFiles(w, course.courseFolder, course);
    writeCharacterFiles(w, request.dataFolder / "Characters" / "RoadBike", course);
    if (!w.ok || !writeCatalogue(request, course)) return {};
    return course;
}

}  // namespace mv2::coursegen
