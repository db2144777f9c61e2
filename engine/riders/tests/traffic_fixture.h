#pragma once

#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/mv2_game.h"
#include "engine/core/working_folder.h"
#include "engine/riders/tests/bike_fixture.h"
#include "engine/riders/traffic_path.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "platform/gpu/camera.h"
#include "platform/scene/world.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/model_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace mv2::riders::testing {

using scene::V3d;

// Writes the points as an ASE shape: each "*TM_POS" line holds x, -z and the height,
// as the modelling program writes them. The last point closes the shape and is
// not part of the path.
inline void writeAse(const std::filesystem::path& file, const std::vector<V3d>& points) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    out << "*SHAPEOBJECT {\n\t*NODE_NAME \"Traffic01\"\n\t*NODE_TM {\n";
    for (const V3d& p : points) out << "\t\t*TM_POS " << p.x << "\t" << -p.z << "\t" << p.y << "\n";
    out << "\t}\n}\n";
}

// A loop of `count` points on a circle around the origin, the first repeated at the end.
inline std::vector<V3d> circlePoints(float radius, int count) {
    std::vector<V3d> points;
    for (int i = 0; i <= count; ++i) {
        const float a = 2 * scene::kPi * static_cast<float>(i % count) / static_cast<float>(count);
        points.push_back({radius * std::sin(a), 0, radius * std::cos(a)});
    }
    return points;
}

// Points every 10 ft along +z from the origin, one more closing the list.
inline std::vector<V3d> straightPoints(float length) {
    std::vector<V3d> points;
    for (float z = 0; z <= length + 10.5f; z += 10) points.push_back({0, 0, z});
    return points;
}

// Flat ground at height 0, `half` ft each side of the origin.
inline std::unique_ptr<scene::World> flatGround(float half) {
    auto world = scene::World::create();
    world->materials = {scene::Material::create()};
    auto sector = std::make_unique<scene::WorldSector>();
    sector->vertices = {{-half, 0, -half}, {-half, 0, half}, {half, 0, -half}, {half, 0, half}};
    sector->triangles = {{{0, 1, 2}, 0}, {{2, 1, 3}, 0}};
    world->addSector(std::move(sector));
    return world;
}

// The ambient traffic's surroundings: a temporary working folder, an engine object
// with its records, a rendering device that is never started (models load without
// it) and a scripted random generator.
class TrafficTest : public ::testing::Test {
protected:
    TrafficTest() {
        mv2::core::setWorkingFolder(root.path());
        game.GameData = std::make_unique<_GameStruct>();
        game.CourseData = std::make_unique<_CourseDataStruct>();
    }
    ~TrafficTest() override {
        if (device.camera) device.camera->current = nullptr;
        mv2::core::setWorkingFolder({});
    }

    std::string folder() const { return root.path().string() + "/"; }

    // A path over the points, with its length taken from its spline.
    std::unique_ptr<EIPath> makePath(const std::vector<V3d>& points, bool closed = true, int lanes = 1) {
        writeAse(root.path() / "Paths" / "path.ase", points);
        auto path = EIPath::Create(&device, "Paths\\path.ase", nullptr, nullptr, nullptr, 0, closed);
        if (path) {
            path->length = path->spline->length();
            path->lanes = lanes;
        }
        return path;
    }

    // A car 14 ft long on its frame, facing +z, with four tyres named as the traffic
    // finds them and, with `hull`, a collision model beside it.
    std::string writeCar(const std::string& name, bool hull = true) {
        auto car = scene::Clump::create();
        car->setFrame(scene::Frame::create());
        scene::Frame& carFrame = *car->frame();
        coursegen::addAtomic(*car, coursegen::boxGeometry("CarBody", {0, 2, 0}, {3, 1.5f, 7}), carFrame);
        const struct {
            const char* texture;
            V3d at;
        } tyres[] = {
            {"FTireL01", {3, 1, 5}}, {"ftireR01", {-3, 1, 5}}, {"RTireL01", {3, 1, -5}}, {"RTireR01", {-3, 1, -5}}};
        for (const auto& tyre : tyres)
            coursegen::addAtomic(*car, coursegen::wheelGeometry(tyre.texture, 1),
                                 coursegen::namedChild(carFrame, tyre.texture, tyre.at));
        const std::string file = folder() + name + ".dff";
        EXPECT_TRUE(car->writeFile(file));
        if (hull) {
            EXPECT_TRUE(
                coursegen::boxModel("Hull", {0, 2, 1}, {3, 2, 7})->writeFile(folder() + name + "Collision.dff"));
        }
        return file;
    }

    // A camera at `at` looking along `heading`, seeing 1000 ft far with a 90-degree view.
    void placeCamera(V3d at, V3d heading) {
        cameraNode.mainFrame = scene::Frame::create();
        cameraNode.mainCamera = gpu::Camera::create();
        cameraNode.mainCamera->farClip = 1000;
        cameraNode.mainCamera->setFrame(cameraNode.mainFrame.get());
        scene::Matrix& m = cameraNode.mainFrame->matrix();
        m.at = scene::normalized(heading);
        m.right = scene::normalized(scene::cross({0, 1, 0}, m.at));
        m.up = scene::cross(m.at, m.right);
        m.pos = at;
        m.update();
        device.camera = std::make_unique<EICamera>();
        device.camera->current = &cameraNode;
    }

    mv2::testing::TempDataRoot root;
    MV2Game game;
    EngineImplementation device;
    EICameraNode cameraNode;
    ScriptedRandom random;
};

}  // namespace mv2::riders::testing
