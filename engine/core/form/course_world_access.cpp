// The course world is being built beside the ride: until it is, a course loads
// without its world, so a ride has no riders and nothing of the course to draw.

#include "engine/core/form/course_world_access.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"

namespace mv2::core {

int LoadCourseWorld(MV2Game& engine) {
    engine.Terrain = nullptr;
    WriteDebugLog("MV2Game::SetCourseDataAndLoadFiles() the course world did not load (no course world).",
                  ".\\ClassBuilder\\MV2Game", __LINE__, false, 0, true);
    return 1;
}

void UnloadCourseWorld(MV2Game& engine) { engine.Terrain = nullptr; }

const mv2::scene::Spline* CourseSplineForBike(MV2Game&, int) { return nullptr; }

mv2::scene::World* CourseCollisionWorld(MV2Game&) { return nullptr; }

void CreateRiderPhysics(MV2Game&, EIBike&) {}

void DrawCourseWorld(MV2Game&) {}

float CourseGradeAtCamera(MV2Game&) { return 0; }

void PlaceCameraOnCourse(MV2Game&) {}

}  // namespace mv2::core

void MV2Game::MoveAmbientObjects() {}

void MV2Game::ApplyPhysicsAndCollisions() {}
