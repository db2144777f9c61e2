#pragma once

#include "engine/world/lod_blocks.h"
#include "engine/world/mem_file_system.h"
#include "engine/world/optimized_stream.h"
#include "engine/world/sector_tree.h"
#include "engine/world/visible_sectors.h"
#include "platform/gpu/d3dx.h"
#include "platform/scene/spline.h"
#include "platform/scene/world.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class EI2D;
class EIBike;
class EngineImplementation;
class EICourseMap;
class EISceneObject;
class EIPath;
class EIPedestrian;
class EITrafficCar;
class MV2DynaTree;
class cWater;
struct EIAtomicPipeline;
struct _CourseDataStruct;
struct _GameStruct;
struct _PersonalDataStruct;

namespace mv2::audio {
class Sound;
}
namespace mv2::gpu {
class Camera;
class Effect;
class Renderer;
}  // namespace mv2::gpu
namespace mv2::physics {
class Body;
class TerrainMesh;
class World;
}  // namespace mv2::physics

// The loaded course: one object per ride, made by course loading with the ride's game
// record and the rendering device, filled by LoadAndPrep. It holds what loading builds
// beyond the game record (course maps, traffic, the memory pack while loading runs, the
// optimized stream's table and per-block arrays, the physics world with the terrain
// collision, the animated-tree types, the positional sounds, the water configuration),
// the state of the frame being rendered (the visible sector lists, the part-wise render
// context, the shader mode) and the terrain pipeline. The game record keeps the course
// sectors (their worlds, boundary worlds and the current one), the blocks, the sector
// tree and the splines.
//
// Everything runs on the user-interface thread. Distances in feet, grades in percent.
class EITerrain {
public:
    static constexpr int kTreeSlots = 50;
    // The visible lists start with room for this many nodes.
    static constexpr int kVisibleListStart = 32;

    // The render context of AtomicRenderPart: the running atomic index of the clump
    // being drawn, the node's level-1 atomic count, the pass (0: the atomics at or
    // beyond the limit, 1: those below it) and the camera whose view volume is tested.
    struct AtomicPartContext {
        std::int32_t partIndex = 0;
        std::int32_t partLimit = 0;
        std::int32_t pass = 0;
        mv2::gpu::Camera* renderCamera = nullptr;
    };

    EITerrain(_GameStruct* gameData, EngineImplementation* engine);
    virtual ~EITerrain();
    EITerrain(const EITerrain&) = delete;
    EITerrain& operator=(const EITerrain&) = delete;

    // ---- loading (course_loading*.cpp) ----

    // Turns the selected course's description into the loaded course world (its
    // numbered steps write "EITerrain->LoadAndPrep() ..." lines to the debug log and
    // move the loading screen). 0 when the course can be ridden; otherwise the first
    // failure (LoadFailure), after every step that could still run has run, so the
    // log says all that went wrong. The caller unloads and deletes a failed world.
    int LoadAndPrep(_CourseDataStruct* courseData, _PersonalDataStruct* personalData);

    // The spline readers of course loading (course_splines.cpp): each puts its spline
    // into a slot of the course-spline table and writes a copy to "modified.spl" in the
    // data folder; false when the file is missing or empty or the spline cannot be made.
    // An ASE file's k points less the last, at the height of the world's top.
    bool ReadAseSpline(mv2::scene::World* world, int slot, const std::string& path, bool looped);
    // The same course backward, pushed sideways by the course's reverse lane offsets.
    bool ReadAseReverseSpline(mv2::scene::World* world, int slot, const std::string& path, bool looped);
    // One closed loop: the course out, a turn, the course back beside it, a turn; sets
    // the game record's loop length.
    bool BuildOutAndBackSpline(mv2::scene::World* world, int slot, const std::string& path);
    // The spline of slot - 1 as a closed loop started at its middle point.
    bool BuildMidStartLoop(mv2::scene::World* world, int slot);
    // The warm-up and repetition splines (closed) of an interval course; both or none.
    bool ReadWarmupAndRepSplines(mv2::scene::World* world, const std::string& warmupPath, const std::string& repPath);
    // A stored spline (RenderWare spline file): its first n - 2 control points (the
    // last two repeat the start in authored loops), all at the first one's height.
    bool ReadSplSpline(mv2::scene::World* world, int slot, const std::string& path, bool looped);
    // A model whose atomics mark the course: the atomics' places but the first one's,
    // 10 ft above the highest of them.
    bool ReadDffSpline(mv2::scene::World* world, int slot, const std::string& path, bool looped);

    // ---- the course world (ei_terrain*.cpp) ----

    // The grade in percent under a camera (the render camera when null), with one
    // decimal; halved unless the course asks for full grades. 0 without ground under
    // the camera (a second probe starts 10 ft higher) and over a wall-like face.
    float GetGradeAtCamera(mv2::gpu::Camera* camera);
    // The spline a bike rides: the warm-up spline while the start distance lies within
    // the warm-up laps, then the repetition spline, on a course that has them;
    // otherwise the course-spline slot of the bike (MV2Game::GetBikeSplineIndex). Null
    // when there is none.
    const mv2::scene::Spline* GetSplineForBike(int bike) const;
    // Puts the frame at `distance` on the bike's spline, then on the ground of the
    // current sector at `height` with tilt. False when the spline has no point there.
    bool PlaceFrameOnCourse(int bike, mv2::scene::Frame* frame, float distance, float height);
    // The current sector's world (the riders' collision world), or null.
    mv2::scene::World* GetCollisionWorld() const;
    // The physics world and the terrain collision that course loading made (null in
    // preview, and the collision null outside the peloton mode once loading ends).
    mv2::physics::World* GetPhysicsWorld() const { return physicsWorld.get(); }
    // Every camera of the engine's camera nodes joins the sector's world.
    void MoveCamerasToSector(int sector);
    // Every camera leaves the current sector's world.
    void RemoveCamerasFromWorld();
    // Makes the sector under (x, y, z) current: the current sector is tested first,
    // then the sectors after and before it in turn. False, nothing changed, when the
    // point lies in no sector. With `moveObjects` the finish line and billboards move too.
    bool UpdateCurrentSector(float x, float y, float z, bool moveObjects);
    // The level-of-detail blend of a node and its subtree from the camera's distance.
    void ComputeLodBlend(mv2::world::EISectorNode* node);
    // Lend the animated-tree instances to the shown sector nodes / take them back from
    // the hidden ones; index -1 means every node, another index the node of id index + 1.
    void AttachTreeInstances(int index);
    void DetachTreeInstances(int index);
    // The finish line and the billboards placed along sector m's spline in its world.
    void PlaceCourseObjects(int sector);
    // Draws the current sector's course map with the camera.
    void RenderCourseMap(mv2::gpu::Camera* camera);

    // ---- around each frame (ei_terrain_frame.cpp) ----

    // Before the frame's render: the sector under the camera becomes current, the sky
    // dome follows the camera, the sector tree's levels of detail and the visible
    // sectors are chosen, tree instances are taken back or lent (alternate frames) and
    // one traffic vehicle in five is tested for being seen.
    void PreRender();
    // The render camera at the start distance on the course, 5 ft over the ground (the
    // sector under it made current when the first sector has none); then the finish
    // line. False when no ground was found (the camera stays at the spline's height).
    bool PlaceCameraOnCourse(_CourseDataStruct* course);
    // The ground point at the start distance; false without ground under it.
    bool FindCoursePoint(_CourseDataStruct* course, mv2::scene::V3d& point);
    // The finish line ("./Props/FinishLine.DFF", loaded once) at the start of a lap
    // race, or at the start + race distance (less whole course lengths); none on a
    // course of neither or of the course-only rider style.
    void PlaceFinishLine();
    // The distance along the bike's spline, in 5-ft steps, nearest (x, z); 0 without
    // a course length.
    float FindNearestCourseDistance(int bike, float x, float z) const;
    // Starts every positional sound of the course that is not playing, where the course places it.
    void UpdatePositionalSounds(const _CourseDataStruct* course);
    // The physics step of the frame (dt in seconds, clamped by the caller), then the
    // traffic cars against the riders.
    void ApplyPhysicsAndCollisions(float dt);
    // The terrain collision for the riders' contacts (peloton mode), while physics is on.
    std::shared_ptr<mv2::physics::TerrainMesh> GetTerrainCollision() const;
    // After a window resize: the course-map panels and the elevation profile's left edge.
    void ResizeOverlays(int percent);
    // The 2D layer's elevation profile from `left` pixels, measured over the ground of
    // the first course sector (none without one).
    void SetElevationProfileLeft(EI2D& layer, float left) const;
    // The memory pack's device off (suspend) or on; nothing without a pack.
    void SuspendMemFileSystem(bool suspend);
    // At the ride's start: the pack on, when there is one, and the tree instances lent.
    void ActivateMemFileSystem();
    // The shader pipeline on every chunk, tree, the finish line and the scene objects.
    void ApplyShaderPipeline(EISceneObject** sceneObjects, int count);
    // Releases everything the course's loading made (the object stays, empty).
    void Unload(int positionalSoundCount);

    // ---- the traffic (ei_terrain_traffic.cpp) ----

    // Every frame: the walkers and cars move along their paths, each car keeps its
    // place in its path's ring and its gap and stops for the first rider in its way;
    // the alternative paths' cars move; the own rider's new spline gets its elevation
    // profile. dt in seconds.
    void MoveAmbientObjects(float dt, EIBike* const* bikes, int bikeCount);
    // The rider of slot `bike` against the course's trigger lines (the current trigger
    // first, then the others, each becoming current in turn), then the lines its wheels
    // sweep in this frame against the walkers: 0 nothing, 1 a trigger (its index in
    // `triggerOut`), 2 a walker (the last one hit, in `pedestrianOut`); the other
    // output, or both, -1.
    int CheckCollisionsWithSceneObjects(int bike, int* triggerOut, int* pedestrianOut);
    // On entering sector m: the first main-course path of the sector takes as many cars
    // as it has room and density for (TrafficCarsForPath), put anew on it in the
    // sector's world; the other cars leave the traffic until a sector takes them.
    void MoveTrafficToSector(int m);

    // ---- the frame's drawing (ei_terrain_render.cpp) ----

    // Draws the course world inside the render camera's update, after PreRender: the
    // visible chunks by distance, the cross-fading ones, the trees, the animated scene
    // objects of the render list, the visible traffic and, with the debug display, the
    // faces the physics touched.
    void Render(EISceneObject** sceneObjects, int count);
    // The physics' report of a terrain face a body touches: its edges join the outline.
    void CollisionFaceCallback(std::span<const mv2::scene::V3d> face);

    // ---- the terrain pipeline (ei_terrain_pipeline.cpp) ----

    // Makes the terrain pipeline and its effect ("d3dmesh"); true.
    bool CreateTerrainPipeline();
    // The terrain pipeline's drawing of an atomic, by `shaderMode`.
    void TerrainShaderRenderCallback(mv2::scene::Atomic& atomic);
    // Mode not 0: the atomic takes the terrain pipeline; 0: the shader pipeline's when
    // it exists, else it keeps its own.
    void SelectTerrainPipeline(mv2::scene::Atomic& atomic, int mode);
    // Draws what the render gathered in `drawLists`: the sorted atomics, the
    // alpha-tested ones farthest first, the cross-fading nodes in their two passes
    // (with level-of-detail fading) and, in the mirrored pass, the trees.
    void RenderExtraAtomics();
    // One atomic of a node's clump in the pass of `atomicPartContext`: pass 0 draws the
    // level-0 atomics (at or beyond the node's level-1 count), pass 1 the level-1 ones,
    // each when its bounding sphere lies in the render camera's view.
    void AtomicRenderPart(mv2::scene::Atomic& atomic);

    // What the render gathers for RenderExtraAtomics: atomics by squared horizontal
    // distance (equal keys in the order added) and the trees of the mirrored pass.
    struct DrawLists {
        std::multimap<float, mv2::scene::Atomic*> sortedAtomics, alphaTestedAtomics;
        std::vector<mv2::scene::Atomic*> treeAtomics;
    };
    DrawLists drawLists;
    // The mirrored pass's reflection about the water plane and the plane's height: the
    // render sets them from its water object, identity and 0 without water.
    mv2::gpu::D3DMatrix mirrorMatrix;
    float mirrorHeight = 0;
    // The fallback drawing of shader mode 0 (the render's fixed-function terrain draw);
    // the device's own drawing while none is set.
    std::function<void(mv2::scene::Atomic&)> defaultRender;

    std::int32_t lodFrameStamp = 0;
    AtomicPartContext atomicPartContext;
    mv2::world::EISectorNode* currentSectorNode = nullptr;
    // [0] the draw list, [1] the blend list, filled by the pre-render.
    mv2::world::VisibleSectorLists visibleSectors;
    std::unique_ptr<cWater> water;                      // made by the first render when waterConfigPath is set
    mv2::gpu::D3DMatrix waterProjection;                // of the water passes, written by the render
    std::int32_t shaderMode = 0;                        // 0 or below: fallback draw; 1 terrain effect; 2 mirrored
    std::unique_ptr<EIAtomicPipeline> terrainPipeline;  // draws through TerrainShaderRenderCallback
    std::unique_ptr<mv2::gpu::Effect> terrainEffect;
    mv2::gpu::D3DMatrix identityTexMatrix;  // the reflection without a water object
    std::string waterConfigPath;            // empty: no water
    _GameStruct* gameData = nullptr;
    EngineImplementation* engine = nullptr;
    _CourseDataStruct* courseData = nullptr;               // the description of the course loaded last
    std::vector<std::shared_ptr<EICourseMap>> courseMaps;  // one per sector
    std::vector<std::shared_ptr<EIPath>> trafficPaths;
    std::vector<std::shared_ptr<EITrafficCar>> trafficCars;
    std::vector<std::shared_ptr<EITrafficCar>> altPathCars;
    std::vector<std::shared_ptr<EIPedestrian>> pedestrians;
    // The collision objects of the course's pedestrian script (the engine object's
    // ScriptProps point at them), in the script's order.
    std::vector<std::shared_ptr<EISceneObject>> scriptProps;
    std::unique_ptr<EIMemFileSystem> memFileSystem;  // the course memory pack while loading runs
    std::optional<mv2::scene::Toc> toc;              // of the optimized course stream
    std::vector<std::int32_t> blockPresent, blockCountsA, blockCountsB;
    std::shared_ptr<mv2::physics::World> physicsWorld;
    std::shared_ptr<mv2::physics::TerrainMesh> terrainCollision;  // kept only in the peloton mode
    std::array<std::unique_ptr<MV2DynaTree>, kTreeSlots> treeSlots;
    std::vector<std::unique_ptr<mv2::audio::Sound>> positionalSounds;
    std::vector<mv2::audio::Sound*> positionalSoundBuffers;
    std::int32_t treesActive = 0;  // set once the ride starts: tree instances may be attached
    // Where the camera stood when the traffic last moved, for the display's debug lines.
    mv2::scene::V3d debugCameraPosition{0, 0, 0};
    float billboardSpacing = 300;  // ft between billboards (course dressing sets it)
    // The clumps of merged sector nodes, made by course loading from their children's atomics.
    std::vector<std::unique_ptr<mv2::scene::Clump>> mergedClumps;
    // The loading screen's progress: its show callback is course loading's, set before
    // LoadAndPrep, which starts it at 0.
    mv2::world::LoadingProgress progress;

    // The terrain faces the physics touched since the last frame (debug display).
    struct CollisionOutline {
        std::array<std::array<mv2::scene::V3d, 2>, 1000> segments;
        int count = 0;
    };
    CollisionOutline collisionOutline;

private:
    struct FrameState {
        int counter = 0;         // 0 .. 4, one step a frame: the traffic's visibility share
        bool detachNext = true;  // the tree instances are taken back, then lent, in turn
    };
    FrameState frame_;
    bool storeSpline(int slot, std::unique_ptr<mv2::scene::Spline> spline);
    std::optional<mv2::scene::Matrix> startMatrix() const;
    std::optional<float> groundDropAt(const mv2::scene::V3d& position) const;
    void gatherChunks(mv2::gpu::Camera* camera);
    void setTerrainEffect(const char* technique, float ambientScale, float selfLit);
    void drawGatheredChunks(mv2::gpu::Renderer& r, mv2::gpu::Camera* camera);
    void drawCrossFades();
    void drawTrees(mv2::gpu::Camera* camera);
    void drawCollisionOutline();
    // The water (ei_terrain_water.cpp): made when missing, then its frame; the riders
    // drawn into its passes.
    bool makeWater(mv2::gpu::Camera* camera);
    void renderWater(mv2::gpu::Camera* camera);
    void renderRiders();
    // The traffic's share of the frame (ei_terrain_traffic.cpp): a fifth of the
    // vehicles tested for visibility, the cars against the riders after the physics
    // step, the visible vehicles drawn.
    void updateTrafficVisibility(mv2::scene::V3d eye);
    void collideTraffic();
    void renderTraffic();
    int hitTrigger(const EIBike& bike, int slot);
    void releaseScriptProps();
    mv2::scene::World* boundaryWorld(int sector) const;
    bool inSector(int sector, float x, float y, float z) const;
    void moveToSector(int sector, bool moveObjects);
    // The finish line and the billboards follow the rider into sector m.
    void moveCourseObjects(int m, mv2::scene::World& world);
};

// The cars that a sector's traffic path takes of `carCount`: one every 75 ft the path
// holds (at most all of them), times the path's density in percent (integer steps).
int TrafficCarsForPath(int carCount, float pathLength, int densityPercent);

// The Direct3D projection of a camera's view window and clip planes, as the water's
// passes take it.
mv2::gpu::D3DMatrix WaterProjectionOf(const mv2::gpu::Camera& camera);

// The segments the face outline holds.
inline constexpr int kCollisionOutlineSegments = 1000;

// What the gathering of a chunk's atomics is given: the tint (applied when enabled),
// the camera whose distance orders them, the atomics seen so far and the chunk's
// level-1 count (those first atomics are drawn alpha-tested).
struct AtomicGatherParams {
    bool tintEnabled = true;
    mv2::scene::RGBA tint{255, 255, 255, 255};
    mv2::gpu::Camera* camera = nullptr;
    int count = 0;
    int partLimit = 0;
};
// Tints the atomic's materials and files it by its squared horizontal distance from
// the camera: alpha-tested while below the chunk's level-1 count, else sorted.
void CollectSortedAtomic(mv2::scene::Atomic& atomic, AtomicGatherParams& params, EITerrain::DrawLists& lists);
// The colour that shows a chunk's level while the levels are shown.
mv2::scene::RGBA LodDebugTint(int level);

// Process-wide values beside the course world: the progress-log switch of its first
// rendered frame and the tree-attach switch (both set by the constructor), and per
// tree slot the instances loaded, attached and most attached, for the display.
struct EITerrainGlobals {
    bool renderDebugLog = true;
    bool treeAttach = true;
    std::array<int, EITerrain::kTreeSlots> treesLoaded{}, treesAttached{}, treesMostAttached{};
    float farClipRatio = 1;        // far clip over the course's back plane, for the pre-render's distances
    bool alphaTestSwitch = false;  // the window's alpha-test key, copied by the frame tick
    bool physicsOn = true;         // the riders' terrain contacts use the course's collision
    // The render's outline of the terrain faces the physics touches; loading gives the
    // terrain collision a face callback that calls it while it is set.
    std::function<void(const mv2::physics::Body&, std::span<const mv2::scene::V3d>)> collisionFace;
};
EITerrainGlobals& TerrainGlobals();
