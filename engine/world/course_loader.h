#pragma once

#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/personal_data_struct.h"
#include "engine/world/course_files.h"
#include "engine/world/course_trees.h"
#include "engine/world/ei_terrain.h"
#include "platform/clock/clock.h"
#include "platform/scene/tex_dictionary.h"

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace mv2::world {

// Why a course could not be loaded (EITerrain::LoadAndPrep's result; 0 is success).
enum class LoadFailure : int {
    None = 0,
    DamagedCourseStream = 1,  // the main course stream is cut or overwritten
    NoCollisionWorld = 2,     // no world for the riders to ride on
    NoCourseSpline = 3,
    NoTerrainBlocks = 4,  // the stream has blocks, but their sector tree or the blocks do not read
};

// The billboards a course of `length` ft gets with `spacing` ft between them: the
// whole spacings less 2, at least 1 and at most 199.
int BillboardCountFor(float length, float spacing);
// The course's water configuration among the ".txt" files of its folder (in order):
// the first whose name holds "_sm1" (without regard to case) on a course without
// grass, else the first without it; the last file when none matches; empty for none.
std::string ChooseWaterFile(const std::vector<std::string>& files, bool noGrass);

// Whether a traffic model drives with a "carloop" engine sound: the "aicarcar" and
// "ruralcarcar" cars do (by file name, without regard to case); every other model
// drives with a "truckloop" one. The sound suits the model when it is of its kind.
bool DrivesWithCarLoop(const std::string& modelFile);
bool EngineSoundSuits(const std::string& modelFile, const std::string& soundFile);
// The path of each of `carCount` cars spread over traffic paths of these lengths (0:
// a path that was not made): each path takes its share of the whole length in whole
// cars, in path order, and the last path that was made takes the rest.
std::vector<int> TrafficCarPaths(const std::vector<float>& pathLengths, int carCount);

// One run of EITerrain::LoadAndPrep: the course's files turned into the loaded course
// world, step by step, in the order and with the log lines the steps give. Every step
// runs that can (a failed one is logged and, in the exhibit mode, reported); the first
// failure that leaves the course unridable is the result.
class CourseLoader {
public:
    CourseLoader(EITerrain& terrain, _CourseDataStruct& course, _PersonalDataStruct* personal,
                 mv2::Clock& clock = mv2::SystemClock::Instance());
    int Run();

private:
    // Steps 1 to 6: buffers, spectator slot, far clip, first lines, image path, dictionary.
    void prepare();
    // Step 7: the animated-tree types (course_loader_trees.cpp).
    void loadTreeTypes();
    void addTreeType(std::uint32_t type, const std::string& name, bool grass);
    // Steps 8 to 13: the main file, the memory pack, the table of contents and tail.
    void chooseMainFile();
    void readMainStream();
    bool readStream(const std::string& path);
    void findSectorTreeFile();
    void fixSplineName();
    // Steps 14 to 16 (course_loader_worlds.cpp).
    void loadSectorWorlds();
    void loadCollisionWorld();
    void makePhysics();
    std::shared_ptr<mv2::scene::World> loadWorld(const std::string& path);
    // Steps 17 to 21 (course_loader_blocks.cpp).
    bool loadSplines();
    void afterSplines();
    void loadBlocks();
    void readCourseTextures();
    void mergeNodes(int highestLevel);
    void merge(EISectorNode& node);
    void loadNodeTrees(EISectorNode& node);
    void writeOptimizedFile();
    // Steps 22 to 25.
    void finalize();
    void readSpectatorPath();
    void makeCourseMaps();
    // Steps 26 to 35: the course's dressing (course_loader_dressing.cpp), then the end.
    void dress();
    // Step 26: the trigger script's props and the pedestrian script's collision
    // objects (course_loader_props.cpp).
    void loadScriptProps();
    void loadPedestrianProps();
    // Steps 31 and 32: the traffic paths and their cars or walkers (course_loader_traffic.cpp).
    void loadTrafficPaths();
    void loadTrafficVehicles();
    void loadPedestrians(const std::vector<std::string>& models, const std::vector<std::string>& sounds);
    void loadCars(const std::vector<std::string>& models, const std::vector<std::string>& sounds);
    void loadAltPathCars();
    void placeTraffic();
    void placeDirectionArrow();
    void loadBillboards();
    void loadDustModel();
    void loadSkyDome();
    void loadSounds();
    void chooseWater();
    void makeLights();
    void finish();

    void log(const std::string& text, std::source_location where = std::source_location::current()) const;
    void logRefusal(const std::string& step, const std::string& path, const mv2::scene::StreamRefusal& refusal,
                    std::source_location where = std::source_location::current()) const;
    void report(const std::string& file) const;
    void show(int percent, const std::string& text);
    void pumpMultiplayer() const;
    void fail(LoadFailure failure);
    bool preview() const { return game_.PreviewMode; }
    // The pack answers plain names only between these; disk files are read outside them.
    void suspendPack();
    void resumePack();
    mv2::scene::World* sectorWorld(int sector) const;

    EITerrain& terrain_;
    _GameStruct& game_;
    _CourseDataStruct& course_;
    _PersonalDataStruct* personal_;
    const _GlobalDataStruct* global_;
    mv2::Clock& clock_;
    LoadFailure failure_ = LoadFailure::None;

    CoursePaths paths_;  // of the description's BSP as given
    std::string bsp_;    // the BSP as the steps replace it
    bool mainFileFound_ = false;
    bool fromPack_ = false;
    std::string streamPath_;  // where the blocks are read from
    bool hasToc_ = false;
    int clumpCount_ = 0;
    std::optional<CourseStreamTail> tail_;
    std::optional<TreeIndex> treeIndex_;
    std::shared_ptr<mv2::scene::TexDictionary> previousDictionary_;
    std::string collisionWorldPath_;
    bool splinesMade_ = false;
    std::string packPath_;
};

}  // namespace mv2::world
