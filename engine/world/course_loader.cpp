/*
 * Loads a course step by step into the terrain and game structures. Run fixes the order: pick one
 * main stream from three candidate files, read its table of contents and tail, load worlds,
 * splines and blocks, then restore the texture dictionary and make the maps. Steps hand results on
 * through shared members, above all streamPath_, fromPack_, hasToc_ and tail_, so they cannot be
 * reordered freely. A step whose failure matters calls fail, and the first such failure becomes
 * the result.
 */
#include "engine/world/course_loader.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/core/status_events.h"
#include "engine/mp/mp_manager.h"
#include "engine/world/course_callbacks.h"
#include "engine/world/course_map.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/device.h"
#include "platform/scene/chunk.h"
#include "platform/scene/texture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace mv2::world {
namespace {

constexpr const char* kSourcePath = ".\\ClassBuilder\\EITerrain";
constexpr const char* kStep = "EITerrain->LoadAndPrep() ";
constexpr const char* kPropTextures = ";.\\Props\\Textures\\";
constexpr int kLongCourse = 13;  // the course index whose far clip reaches 8800 ft
constexpr float kLongFarClip = 8800.0f;
constexpr float kFarClip = 5867.0f;

}  // namespace

// terrain.gameData is dereferenced here, so it must be set before a loader is made; LoadAndPrep
// checks that. Terrain, course and clock are held by reference and must outlive the loader.
CourseLoader::CourseLoader(EITerrain& terrain, _CourseDataStruct& course, _PersonalDataStruct* personal,
                           mv2::Clock& clock)
    : terrain_(terrain),
      game_(*terrain.gameData),
      course_(course),
      personal_(personal),
      global_(MV2Game::GetGlobalData()),
      clock_(clock) {}

int CourseLoader::Run() {
    prepare();
    loadTreeTypes();
    chooseMainFile();
    // A missing main file is not a failure in itself. Reading is skipped, and loadBlocks can still
    // count separate block files in the course folder.
    if (mainFileFound_) {
        readMainStream();
        fixSplineName();
    }
    loadSectorWorlds();
    loadCollisionWorld();
    makePhysics();
    if (!game_.MapWorlds.empty()) {
        // afterSplines dereferences the first entry of the spline table, so it may run only after
        // loadSplines has returned true.
        if (loadSplines()) {
            afterSplines();
            loadBlocks();
        }
        if (!fromPack_) writeOptimizedFile();
    }
    // finalize closes the pack and puts the earlier dictionary back. It must therefore follow the
    // block loading and writeOptimizedFile, and precede makeCourseMaps, which works on the
    // dictionary that is current by then.
    finalize();
    readSpectatorPath();
    makeCourseMaps();
    // makeCourseMaps reads AltPathSectors, so the list cannot be cleared sooner. The BSP name
    // lives on as the copy in bsp_.
    course_.BSP.clear();
    course_.AltPathSectors.clear();
    dress();
    finish();
    return static_cast<int>(failure_);
}

// The default argument for where is evaluated at the call, so the logged line number is the
// caller's and not one in this method.
void CourseLoader::log(const std::string& text, std::source_location where) const {
    WriteDebugLog((kStep + text).c_str(), kSourcePath, static_cast<int>(where.line()), false, 0, true);
}

void CourseLoader::logRefusal(const std::string& step, const std::string& path, const scene::StreamRefusal& refusal,
                              std::source_location where) const {
    // where is passed on so that the log shows the line that called logRefusal.
    log(step + " " + path + " is refused: " + scene::describeRefusal(refusal), where);
}

void CourseLoader::report(const std::string& file) const {
    if (global_ && global_->KardosaMode)
        ReportStatusEvent(kStatusEventError, kEventCourseNotLoaded, course_.DisplayName.c_str(), file.c_str());
}

void CourseLoader::show(int percent, const std::string& text) {
    LoadingProgress& progress = terrain_.progress;
    progress.reached = percent;
    if (progress.show) progress.show(percent, text);
}

void CourseLoader::pumpMultiplayer() const {
    // A waiting race keeps its connection through the slow steps.
    if (mp::MV2MPManager* manager = mp::MV2MPManager::Instance()) {
        manager->SendOwnLiveState();
        manager->ProcessPackets();
    }
}

// Later failures are often consequences of the first, so a value once set is not replaced.
void CourseLoader::fail(LoadFailure failure) {
    if (failure_ == LoadFailure::None) failure_ = failure;
}

void CourseLoader::suspendPack() {
    if (terrain_.memFileSystem) terrain_.memFileSystem->SetActive(false);
}

void CourseLoader::resumePack() {
    if (terrain_.memFileSystem) terrain_.memFileSystem->SetActive(true);
}

// Gives a borrowed pointer that MapWorlds owns, or null for a negative or too large sector and for
// an empty entry. Callers have to test it.
scene::World* CourseLoader::sectorWorld(int sector) const {
    return sector >= 0 && static_cast<std::size_t>(sector) < game_.MapWorlds.size()
               ? game_.MapWorlds[static_cast<std::size_t>(sector)].get()
               : nullptr;
}

void CourseLoader::prepare() {
    terrain_.courseData = &course_;
    terrain_.progress.reached = 0;
    if (global_ && global_->GSSpectator) {
        game_.OwnSlot = -1;
        game_.FollowedRider = 1;
    }
    // The course's own value wins over the fixed ones: BackClipPlane 4000 gives 4000 on any
    // course, while 0 gives 8800 on course 13 and 5867 elsewhere.
    const float farClip = course_.BackClipPlane != 0      ? static_cast<float>(course_.BackClipPlane)
                          : game_.CourseID == kLongCourse ? kLongFarClip
                                                          : kFarClip;
    if (gpu::Camera* camera =
            terrain_.engine && terrain_.engine->camera ? terrain_.engine->camera->GetRwCamera() : nullptr)
        camera->farClip = farClip;
    // A course without a back plane keeps the pre-render's distances as they are.
    TerrainGlobals().farClipRatio = course_.BackPlane > 0 ? farClip / course_.BackPlane : 1.0f;

    // bsp_ is changed later to the file really chosen, while paths_ keeps the names derived from
    // the description.
    bsp_ = course_.BSP;
    paths_ = CoursePaths::Of(bsp_);
    // The course's first line stands apart in the log, without the step prefix.
    const std::string first = "\n----- EITerrain->LoadAndPrep() 0. CourseID: " + std::to_string(game_.CourseID) +
                              ", File: " + bsp_ + " ------\n";
    WriteDebugLog(first.c_str(), kSourcePath, __LINE__, false, 0, true);
    log("1. Start.");
    scene::setImagePath(course_.TexturePath + kPropTextures);
    // The earlier dictionary is remembered before the course's own becomes current; finalize needs
    // it to move textures over and to make it current again.
    previousDictionary_ = scene::TexDictionary::current();
    game_.CourseTextures = scene::TexDictionary::create();
    scene::TexDictionary::setCurrent(game_.CourseTextures);
}

// Chooses between the rws, nps and nmf files by existence and modification time. It sets
// mainFileFound_, streamPath_ and fromPack_, on which readMainStream depends.
void CourseLoader::chooseMainFile() {
    const std::string rws = paths_.mainName + "rws";
    const std::string nps = paths_.mainName + "nps";
    // The pack lies in the course's data folder, where it is saved (EIMemFileSystem::Save).
    std::string folder;
    MV2Game::GetCourseFolder(folder, game_.CourseID);
    packPath_ = folder.empty() ? std::string() : folder + std::string(FileNameOfPath(paths_.mainName)) + "nmf";
    // An empty path counts as a file that is not there, which covers a course without a data
    // folder and so without a pack path.
    auto stamp = [](const std::string& path) {
        return CourseFileStamp{!path.empty() && CourseFileExists(path), ModificationTime(path)};
    };
    const CourseFileChoice choice =
        ChooseCourseFile(stamp(rws), stamp(nps), stamp(packPath_), global_ && global_->VidCardUnchanged,
                         std::filesystem::file_time_type::clock::now());
    const std::string chosen = choice == CourseFileChoice::Nmf   ? packPath_
                               : choice == CourseFileChoice::Nps ? nps
                                                                 : rws;
    // The choice falls back to the rws name, so the file is looked for once more. If it is absent,
    // streamPath_ stays empty and Run skips the reading.
    mainFileFound_ = CourseFileExists(chosen);
    if (!mainFileFound_) {
        log("1. ** undefined file...");
        log(chosen);
        return;
    }
    streamPath_ = chosen;
    // An nps file counts as packed too: readMainStream opens it through EIMemFileSystem just like
    // an nmf file.
    fromPack_ = choice != CourseFileChoice::Rws;
    if (choice == CourseFileChoice::Rws) {
        log("1. Found rws file.");
        bsp_ = rws;
    } else if (choice == CourseFileChoice::Nps) {
        log("1. Found nps file.");
        bsp_ = nps;
    } else {
        // bsp_ keeps the description's name here, so fixSplineName derives the spline's name from
        // that.
        log("1. Found nmf file.");
    }
}

void CourseLoader::readMainStream() {
    if (fromPack_) {
        show(terrain_.progress.reached, "Reading optimized course data...");
        terrain_.progress.reached = 10;
        log("2. Mem file exists; opening....");
        terrain_.memFileSystem = EIMemFileSystem::OpenOrCreate(streamPath_, packPath_, terrain_.progress);
        if (terrain_.memFileSystem) {
            log("2a. Mem file opened");
            // From here streamPath_ is the name the pack gives its stream, no longer the file on
            // disk. loadBlocks uses the same name later.
            streamPath_ = terrain_.memFileSystem->GetStreamPath();
        } else {
            log("2a. BAD MEM FILE!");
            report(streamPath_);
        }
    }
    bool read = (fromPack_ && !terrain_.memFileSystem) ? false : readStream(streamPath_);
    // A pack that does not open, or whose stream is damaged, gives way to the authored stream.
    if (!read && fromPack_) {
        // The pack is released before the rws file is tried, and fromPack_ goes back to false so
        // that the later steps treat the course as read from its own files.
        terrain_.memFileSystem.reset();
        fromPack_ = false;
        bsp_ = streamPath_ = paths_.mainName + "rws";
        read = CourseFileExists(streamPath_) && readStream(streamPath_);
        if (read) log("2a. Reading the authored stream instead: " + streamPath_);
    }
    findSectorTreeFile();
}

// Returns true only when the stream opens and has a tail. One that does not open is logged and
// reported without a call to fail, while one without a tail counts as damaged.
bool CourseLoader::readStream(const std::string& path) {
    auto contents = ReadCourseStreamFile(path);
    if (!contents) {
        log("2. The course stream does not open: " + path);
        report(path);
        return false;
    }
    log("2. Need to create mem file; rws file is opened.");
    hasToc_ = contents->toc.has_value();
    clumpCount_ = contents->clumpCount;
    if (hasToc_) {
        terrain_.toc = std::move(contents->toc);
        course_.Sectors = 0;
        log("2b. Num TOC entries: " + std::to_string(terrain_.toc->numEntries()));
    }
    // The tail is replaced on each attempt, so nothing from a damaged pack stays behind when the
    // authored stream is read next.
    tail_ = std::move(contents->tail);
    if (tail_) {
        terrain_.blockPresent = tail_->present;
        terrain_.blockCountsA = tail_->countsA;
        terrain_.blockCountsB = tail_->countsB;
        if (tail_->spheresCut) log("2b. The tail ends inside its block spheres: " + path);
        return true;
    }
    // A stream that opened must hold its blocks: without a tail it was cut or overwritten.
    logRefusal("2b.", path, contents->refusal.value_or(scene::StreamRefusal{0, 0, "no blocks and no tail"}));
    report(path);
    fail(LoadFailure::DamagedCourseStream);
    // The table of contents is dropped along with the missing tail, since loadBlocks takes its
    // block count from the tail whenever hasToc_ is set.
    hasToc_ = false;
    terrain_.toc.reset();
    return false;
}

void CourseLoader::findSectorTreeFile() {
    game_.MapWorldCount = 0;
    if (fromPack_) return;
    // Any one sign of terrain blocks is enough: a table of contents, clumps in the stream, or a
    // sector tree file beside it.
    const bool blocks = hasToc_ || clumpCount_ > 0 || CourseFileExists(paths_.mainStem + ".rwl");
    if (!blocks) return;
    course_.Sectors = 0;
    // kPropTextures starts with a semicolon, so it adds a second search folder: "A/" becomes
    // "A\Textures\;.\Props\Textures\".
    std::string textures = paths_.folder + "Textures/";
    std::replace(textures.begin(), textures.end(), '/', '\\');
    scene::setImagePath(textures + kPropTextures);
}

// A spline ending in .spl or .dff is renamed after the main file, with .spl as its extension.
// Others, such as .ase, keep their name, and names under four characters count as having no
// extension.
void CourseLoader::fixSplineName() {
    const std::string& spline = course_.Spline;
    const std::string ext = spline.size() >= 4 ? spline.substr(spline.size() - 4) : std::string();
    if (MatchesWildcard(ext, ".spl") || MatchesWildcard(ext, ".dff"))
        course_.Spline = CoursePaths::Of(bsp_).mainStem + ".spl";
    log("2c. Opening spline file: " + course_.Spline);
}

void CourseLoader::finalize() {
    show(95, "Finalizing...");
    // The lightmaps stay with the course dictionary and its atomics; every other
    // texture goes on in the dictionary the course found.
    if (game_.CourseTextures && previousDictionary_)
        game_.CourseTextures->forAllTextures([&](const scene::TexturePtr& texture) {
            const std::string& name = texture->name();
            // "road01" moves on, while "LM_road" and "wall0000" stay. LM_ counts only at the start
            // of a name, 0000 anywhere in it.
            if (!name.empty() && name.find("0000") == std::string::npos && name.rfind("LM_", 0) != 0)
                previousDictionary_->add(texture);
            return true;
        });
    scene::TexDictionary::setCurrent(previousDictionary_);
    game_.CourseTextures.reset();
    terrain_.memFileSystem.reset();
}

// Fills StaticCameras with x, y, z triples from a text file, for a spectator outside preview. A
// file that does not open switches UseCameraLocation off.
void CourseLoader::readSpectatorPath() {
    if (preview() || !global_ || !global_->GSSpectator) return;
    game_.StaticCameraCount = 0;
    if (!game_.UseStaticCameras) course_.UseCameraLocation = 0;
    if (course_.UseCameraLocation) {
        auto file = scene::FileSystemManager::instance().open(course_.CameraLocationDFF, scene::FileMode::Read);
        if (!file) {
            course_.UseCameraLocation = 0;
        } else {
            constexpr std::size_t kScratchPoints = 5000, kMostPoints = 2000;
            std::vector<float> points;
            // At most 64 MiB is read, and an unknown size counts as 0. The text is then cut to the
            // bytes that really arrived.
            std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(file->size().value_or(0), 64u << 20)),
                             '\0');
            text.resize(file->read(text.data(), text.size()));
            std::size_t at = 0;
            // Lines are read in pieces of at most 300 characters; every piece holding
            // "*TM_POS" gives a point, up to the scratch table's 5000.
            while (at < text.size() && points.size() / 3 < kScratchPoints) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                for (std::size_t piece = at; piece < end; piece += 299) {
                    const std::string line = text.substr(piece, std::min<std::size_t>(299, end - piece));
                    const auto mark = line.find("*TM_POS");
                    if (mark == std::string::npos) continue;
                    float x = 0, z = 0, y = 0;
                    // %*s skips the marker itself and is not counted, so 3 means that all three
                    // numbers were read. The file's second number is depth: "*TM_POS 10 20 5" is
                    // stored as 10, 5, -20.
                    if (std::sscanf(line.c_str() + mark, "%*s %f\t%f\t%f", &x, &z, &y) == 3 &&
                        points.size() / 3 < kScratchPoints)
                        points.insert(points.end(), {x, y, -z});
                }
                at = end + 1;
            }
            std::size_t count = points.size() / 3;
            // 2000 points stay 2000, but 2001 become 1999. The array is then cut to match the
            // count.
            if (count > kMostPoints) count = kMostPoints - 1;
            points.resize(count * 3);
            game_.StaticCameras = std::move(points);
            game_.StaticCameraCount = static_cast<int32_t>(count);
        }
    }
    // The count is 3 when no camera file is in use. A file that opened but held no points leaves
    // it at 0.
    if (!course_.UseCameraLocation) game_.StaticCameraCount = 3;
}

void CourseLoader::makeCourseMaps() {
    if (preview() || !terrain_.engine || !terrain_.engine->camera) return;
    EICamera* camera = terrain_.engine->camera.get();
    gpu::Camera* render = camera->GetRwCamera();
    // The map's side is a sixth of the raster height: 1080 lines give 180 pixels. Without a raster
    // it is 0.
    const int side = render && render->raster ? render->raster->height() * 100 / 600 : 0;
    const gpu::Rect placement{10, 10, side, side};
    // The course's own map folder beside its textures is looked in first.
    const std::string& textures = course_.TexturePath;
    const std::string trimmed = !textures.empty() && (textures.back() == '\\' || textures.back() == '/')
                                    ? textures.substr(0, textures.size() - 1)
                                    : textures;
    const auto cut = trimmed.find_last_of("\\/");
    scene::setImagePath(cut == std::string::npos ? textures : trimmed.substr(0, cut) + "_37/Textures/;" + textures);
    const int anisotropy = terrain_.engine->direct3D ? terrain_.engine->direct3D->maxAnisotropy : 0;
    const int count = std::min<int>(static_cast<int>(terrain_.courseMaps.size()), 100);
    const int p = course_.AltPathIndex;
    const std::string* listed =
        p > 0 && static_cast<std::size_t>(p) < course_.AltPathSectors.size() ? &course_.AltPathSectors[p] : nullptr;
    std::size_t listAt = 0;
    for (int i = 0; i < count; ++i) {
        int number = i + 1;
        // With the list "3,7" and three maps, the numbers are 3, 7 and 3: once the list is used
        // up, listAt lies past its end and the map's own position counts again.
        if (listed && !listed->empty() && listAt <= listed->size()) {
            number = std::atoi(listed->c_str() + listAt);
            const auto comma = listed->find(',', listAt);
            listAt = comma == std::string::npos ? listed->size() + 1 : comma + 1;
        }
        char name[16];
        if (count == 1)
            std::snprintf(name, sizeof name, "map");
        else
            std::snprintf(name, sizeof name, "map%02d", number);
        if (const auto dictionary = scene::TexDictionary::current()) {
            // Map names repeat from course to course, so a texture still held under this name is
            // removed before Create is given the name.
            if (const auto old = dictionary->find(name)) dictionary->remove(*old);
            dictionary->forAllTextures([&](const scene::TexturePtr& texture) {
                SetMapTextureFilter(*texture, anisotropy);
                return true;
            });
        }
        terrain_.courseMaps[static_cast<std::size_t>(i)] = EICourseMap::Create(
            sectorWorld(i), placement, name, (std::string(name) + "m").c_str(), "", camera, game_.NumMapRowsCols);
        log(terrain_.courseMaps[static_cast<std::size_t>(i)] ? "8. Course map loaded." : "8. Course map is BAD!");
    }
}

void CourseLoader::finish() {
    show(100, "");
    log("99. done!");
}

}  // namespace mv2::world

// A null course or missing game data returns before the loader is built, because its constructor
// dereferences both. personal is passed on unchecked.
int EITerrain::LoadAndPrep(_CourseDataStruct* course, _PersonalDataStruct* personal) {
    if (!course || !gameData) return static_cast<int>(mv2::world::LoadFailure::NoCollisionWorld);
    return mv2::world::CourseLoader(*this, *course, personal).Run();
}
