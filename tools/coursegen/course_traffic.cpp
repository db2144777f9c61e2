/*
 * Writes the moving traffic of a course and the props its scripts name. Both entry points start
 * from the same course spline: the traffic path takes its control points, while the gates take
 * positions and headings along it. Results are chained through one flag, so the first failure
 * skips the writes after it. Courses.txt is merged last and therefore names the traffic only once
 * its models and path are written.
 */
#include "tools/coursegen/course_traffic.h"

#include "tools/coursegen/ase_shape.h"
#include "tools/coursegen/catalogue_writer.h"
#include "tools/coursegen/model_parts.h"
#include "tools/coursegen/models.h"
#include "tools/coursegen/terrain.h"

#include <cmath>

namespace mv2::coursegen {
namespace fs = std::filesystem;
using scene::V3d;
namespace {

// A car facing +z: a body 6 x 3 x 14 ft and four tyres named as the traffic finds them.
std::unique_ptr<scene::Clump> trafficCar() {
    // The body spans 0.5 to 3.5 ft in height. The tyres have radius 1 and their hubs at height 1,
    // so they touch the ground at y = 0, flush with the body's sides at x = 3 and -3.
    auto car = scene::Clump::create();
    car->setFrame(scene::Frame::create());
    scene::Frame& frame = *car->frame();
    addAtomic(*car, boxGeometry("CarBody", {0, 2, 0}, {3, 1.5f, 7}), frame);
    const struct {
        const char* texture;
        V3d at;
    } tyres[] = {
        {"FTireL01", {3, 1, 5}}, {"FTireR01", {-3, 1, 5}}, {"RTireL01", {3, 1, -5}}, {"RTireR01", {-3, 1, -5}}};
    // Each tyre's name serves both as its texture and as its frame's name, so renaming one here
    // changes both.
    for (const auto& tyre : tyres)
        addAtomic(*car, wheelGeometry(tyre.texture, 1), namedChild(frame, tyre.texture, tyre.at));
    return car;
}

}  // namespace

GeneratedTraffic writeCourseTraffic(const fs::path& dataFolder, const std::string& courseId, bool walkers) {
    GeneratedTraffic traffic;
    const fs::path courseFolder = dataFolder / "Courses" / courseId;
    const fs::path cars = dataFolder / "Props1" / "Traffic", people = dataFolder / "Props1" / "Walkers";
    std::error_code ec;
    fs::create_directories(cars / "Textures", ec);
    fs::create_directories(people / "Textures", ec);
    const auto loop = courseSpline();
    bool ok = !ec && loop && writeAseShape(courseFolder / "Traffic01.ase", "Traffic01", loop->controlPoints());
    ok = ok && trafficCar()->writeFile((cars / "aicarcar01.dff").string());
    // The hull runs from the ground to 4 ft with the body's width and length, so it encloses the
    // body and the tyres.
    ok = ok && boxModel("Hull", {0, 2, 0}, {3, 2, 7})->writeFile((cars / "aicarcar01Collision.dff").string());
    // The half height of 2.9 gives a walker 5.8 ft tall, since boxProp raises the box to stand on
    // its origin.
    ok = ok && boxProp("Walker", {0.8f, 2.9f, 0.5f})->writeFile((people / "Walker01.dff").string());
    traffic.pathName = "Courses\\" + courseId + "\\Traffic01.ase";
    // The path's length as the course states it: that of the loop laid level.
    traffic.pathLength = loop ? levelLoopLength(loop->controlPoints()) : 0;
    // Car and walker models are both written whatever the flag says; `walkers` only picks which of
    // them the course's vehicle style points to.
    traffic.modelMask = walkers ? "Props1/Walkers/Walker*.dff" : "Props1/Traffic/aicarcar*.dff";
    traffic.textureFolder = walkers ? "Props1/Walkers/Textures/" : "Props1/Traffic/Textures/";
    // The same digit ends the style section's name and becomes the course's VehicleStyle value:
    // with walkers, "VehicleStyle0004" and "4". The two must agree for the course to name the
    // section written here.
    const char* style = walkers ? "4" : "1";
    const IniSection vehicleStyle{std::string("VehicleStyle000") + style,
                                  {{"VehicleObjectMask", traffic.modelMask},
                                   {"VehicleTextures", traffic.textureFolder},
                                   {"VehicleSoundMask", ""},
                                   {"VehicleMaxSpeed", "35.0"}}};
    const IniSection keys{courseId,
                          {{"NumVSplines", "1"},
                           {"VSpline00", traffic.pathName},
                           {"VSplineLength00", std::to_string(traffic.pathLength)},
                           {"VSplineSector00", "1"},
                           {"VSplineLanes00", "2"},
                           {"VehicleStyle", style}}};
    traffic.ok = ok && mergeIniSections(dataFolder / "Courses.txt", {vehicleStyle}, keys);
    return traffic;
}

// Without a spline the length is 0, but `ok` is then false from the start, so the gate loop never
// divides by it.
bool writeScriptProps(const fs::path& dataFolder, const fs::path& courseFolder, int gates, float gateSpacing,
                      int objects) {
    const auto loop = courseSpline();
    const float length = loop ? loop->length() : 0;
    const fs::path props = dataFolder / "Props";
    std::error_code ec;
    fs::create_directories(props, ec);
    bool ok = !ec && loop;
    for (int i = 0; ok && i < gates; ++i) {
        // Gates past the end of the loop wrap round to its start. On a loop of 1000 ft with a
        // spacing of 300, gates 0 to 3 stand at 300, 600, 900 and 200 ft.
        const float distance = std::fmod(static_cast<float>(i + 1) * gateSpacing, length);
        const auto at = loop->findMatrix(scene::SplinePath::Smooth, distance / length);
        auto gate = boxProp("Gate", {10, 0.3f, 0.3f});
        if (!at) return false;
        // The spline's matrix replaces the whole frame matrix, so the gate takes both its place
        // and its heading from the road, and its 20 ft along local x lie across it.
        gate->frame()->matrix() = *at;
        ok = gate->writeFile((courseFolder / ("Gate" + std::to_string(i) + ".dff")).string());
    }
    ok = ok && boxProp("Target", {0.5f, 0.5f, 0.5f})->writeFile((props / "Target.dff").string());
    for (int i = 0; ok && i < objects; ++i)
        ok = boxProp("Obstacle", {1, 1, 1})->writeFile((props / ("Obstacle" + std::to_string(i) + ".dff")).string());
    return ok;
}

}  // namespace mv2::coursegen
