#pragma once

class EI2D;
class EIBike;
class MV2Game;

namespace mv2::scene {
class Spline;
class World;
}  // namespace mv2::scene

namespace mv2::core {

// What course loading, the riders and the frame ask of the course world (EITerrain),
// in one place: its loading and unloading, the spline of a rider's slot, the world the
// riders ride on, the physics the riders' bodies join and the frame's drawing. Without
// a course world the answers are empty and a ride has no riders. (The engine object's
// MoveAmbientObjects and ApplyPhysicsAndCollisions are defined beside these.)

// Makes and loads the course world into engine.Terrain; a load that fails is logged
// and leaves none. 0, or the course world's failure.
int LoadCourseWorld(MV2Game& engine);
// Unloads and deletes engine.Terrain.
void UnloadCourseWorld(MV2Game& engine);
const mv2::scene::Spline* CourseSplineForBike(MV2Game& engine, int slot);
mv2::scene::World* CourseCollisionWorld(MV2Game& engine);
// Gives a new rider its bodies in the course's physics world.
void CreateRiderPhysics(MV2Game& engine, EIBike& bike);
// Draws the course world into the render camera: the backdrop and the course, through
// the shadow maps' passes when they run.
void DrawCourseWorld(MV2Game& engine);
// The grade under the render camera (percent); 0 without a course world.
float CourseGradeAtCamera(MV2Game& engine);
// The render camera on the start of the course.
void PlaceCameraOnCourse(MV2Game& engine);
// The course's positional sounds start playing where the course places them.
void StartPositionalSounds(MV2Game& engine);
// The course renderer's alpha test of the atomics it draws (the window's key A).
void SetCourseAlphaTest(bool on);
// The 2D layer's elevation profile from `left` pixels, over the course's ground
// (none without a course world).
void SetElevationProfileLeft(MV2Game& engine, EI2D& layer, float left);
// The peloton mode's formation over the course world (engine.Peloton); deleted with
// the course world.
void MakePeloton(MV2Game& engine);
void DeletePeloton(MV2Game& engine);

}  // namespace mv2::core
