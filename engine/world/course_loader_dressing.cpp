// The last steps of a course's loading: the direction arrow, the finish line and the
// billboards, the dust model, the sky dome, the water configuration and the lights,
// then the camera on the course (the script props and the traffic have files of their own).

#include "engine/core/mv2_game.h"
#include "engine/core/sound_slots.h"
#include "engine/riders/traffic_car.h"
#include "engine/world/course_callbacks.h"
#include "engine/world/course_loader.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/scene_object.h"
#include "platform/gpu/camera.h"
#include "platform/scene/atomic.h"
#include "platform/scene/light.h"
#include "platform/scene/texture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace mv2::world {
namespace {

// Finishes a course by running its remaining loaders in the order set by dress(); they read the
// settings in game_ and the course description in course_, and leave their results in game_ and
// terrain_. A loader that lacks its data returns early or leaves its result unset, so the others
// still run. Several texts in course_ are cleared once used, so a second run would find them
// empty. The lights come last because they are handed to traffic cars that must already exist, and
// the camera is placed after them.
constexpr const char* kPropTextures = "./Props/Textures/";
constexpr float kArrowRaise = 3.5f;            // ft above the camera
constexpr float kArrowAhead = 8;               // ft along z
constexpr float kArrowTilt = 30;               // degrees about -x
constexpr float kBillboardSpacing = 300;       // ft
constexpr float kLongCourse = 10560;           // ft: beyond this the billboards stand farther apart
constexpr float kLongBillboardSpacing = 1320;  // ft
constexpr int kMostBillboards = 199;
constexpr int kMostBillboardModels = 99;
constexpr float kUnsetSunChannel = 0.5f;  // a sun colour of -1

// The course gives a channel in hundredths: 80 becomes 0.8, while -1 stands for unset and becomes
// 0.5 instead of -0.01. Nothing is clamped, so 150 becomes 1.5.
float sunChannel(int value) { return value == -1 ? kUnsetSunChannel : static_cast<float>(value) * 0.01f; }

std::string lower(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

int BillboardCountFor(float length, float spacing) {
    // The division drops the fraction and two places are taken off: 5280 ft at 300 ft gives 17,
    // then 15. A 600 ft course would come to 0, so the lower limit keeps one billboard. The
    // spacing must not be zero.
    return std::clamp(static_cast<int>(length / spacing) - 2, 1, kMostBillboards);
}

// With noGrass the first file marked "_sm1" wins, without it the first file lacking the mark. When
// no file fits, the last one is taken, and an empty list gives an empty string, which the caller
// must expect.
std::string ChooseWaterFile(const std::vector<std::string>& files, bool noGrass) {
    for (const std::string& file : files) {
        const bool sm1 = lower(std::string(FileNameOfPath(file))).find("_sm1") != std::string::npos;
        if (sm1 == noGrass) return file;
    }
    return files.empty() ? std::string() : files.back();
}

void CourseLoader::dress() {
    loadScriptProps();
    placeDirectionArrow();
    terrain_.PlaceFinishLine();
    loadBillboards();
    loadDustModel();
    loadSkyDome();
    // The paths must be made before the vehicles, which are created on them.
    loadTrafficPaths();
    loadTrafficVehicles();
    loadSounds();
    chooseWater();
    makeLights();
}

void CourseLoader::placeDirectionArrow() {
    if (!personal_ || !personal_->DirArrow || !game_.Steering || !terrain_.engine) return;
    const char* model = game_.Sport == 3 && game_.CourseID == 1 ? "./Props/DirArrowGreen.DFF" : "./Props/DirArrow.DFF";
    auto arrow = std::make_shared<EISceneObject>(&game_, terrain_.engine, model, kPropTextures, false);
    // Stored before the model is checked, so game_ can hold an arrow without a clump; such an
    // arrow is not put in the render list.
    game_.DirectionArrow = arrow;
    if (!arrow->clump || !arrow->clump->frame()) return;
    arrow->AddToRenderList(true);
    scene::Frame& frame = *arrow->clump->frame();
    const gpu::Camera* camera = terrain_.engine->camera ? terrain_.engine->camera->GetRwCamera() : nullptr;
    const scene::V3d at = camera && camera->frame() ? camera->frame()->ltm().pos : scene::V3d{};
    // The offset is along the world's axes, not the camera's view. Without a camera frame the
    // start is the origin, and the arrow stands at (0, 3.5, 8).
    frame.matrix().pos = at + scene::V3d{0, kArrowRaise, kArrowAhead};
    frame.rotate({-1, 0, 0}, kArrowTilt, scene::CombineOp::Pre);
    frame.updateObjects();
}

void CourseLoader::loadBillboards() {
    // Set ahead of the early returns, so the spacing has a value even when no billboards are
    // shown.
    terrain_.billboardSpacing = kBillboardSpacing;
    if (!game_.ShowBillboards || !course_.BillboardsOK || !terrain_.engine) return;
    const MV2Game* engine = MV2Game::GetInstance();
    const float courseLength = engine ? engine->GetCourseLength(game_.OwnSlot) : game_.Length;
    // Billboards cover only the distance raced, and never more than the course: a 15000 ft race on
    // a 9000 ft course counts as 9000. A race distance of zero or less means the whole course.
    const float length = std::min(course_.RaceDistFeet > 0 ? course_.RaceDistFeet : courseLength, courseLength);
    if (length > kLongCourse) terrain_.billboardSpacing = kLongBillboardSpacing;
    auto modelPath = [](int n) {
        char path[64];
        std::snprintf(path, sizeof path, "./Props/Billboard%02d.DFF", n);
        return std::string(path);
    };
    // Models are numbered from 01 without gaps: if 01, 02 and 04 exist, the count stops at 2.
    int models = 0;
    while (models < kMostBillboardModels && CourseFileExists(modelPath(models + 1))) ++models;
    if (models == 0) return;
    const int count = BillboardCountFor(length, terrain_.billboardSpacing);
    game_.BillboardCount = count;
    game_.Billboards.assign(static_cast<std::size_t>(count), nullptr);
    int loaded = 0;
    while (loaded < models && loaded < count) {
        auto model = terrain_.engine->LoadDFF(modelPath(loaded + 1), "./Props/Textures/Billboard/", false);
        // Stopping at the first failure keeps the loaded models in the entries from 0 to loaded -
        // 1, which the copying below relies on.
        if (!model) break;
        game_.Billboards[static_cast<std::size_t>(loaded++)] = std::move(model);
    }
    if (loaded == 0) {
        game_.Billboards.clear();
        game_.BillboardCount = 0;
        return;
    }
    // The rest are copies of the models loaded, all but the last in turn (the one, when one loaded).
    for (int i = loaded; i < count; ++i) {
        // With 3 models and 8 billboards, entries 3 to 7 copy 1, 0, 1, 0, 1, so the last model
        // appears once. A single model needs its own case, since the remainder by loaded - 1 would
        // divide by zero.
        const int source = loaded == 1 ? 0 : i % (loaded - 1);
        game_.Billboards[static_cast<std::size_t>(i)] = game_.Billboards[static_cast<std::size_t>(source)]->clone();
    }
    if (!game_.MapWorlds.empty() && game_.MapWorlds[0]) terrain_.PlaceCourseObjects(0);
}

void CourseLoader::loadDustModel() {
    if (course_.DustTrails && !course_.DustDFF.empty() && terrain_.engine) {
        game_.DustModel = terrain_.engine->LoadDFF(course_.DustDFF, "", false);
        // A clump already in a world is not added again.
        if (game_.DustModel && !game_.DustModel->world())
            if (scene::World* world = sectorWorld(0)) world->addClump(*game_.DustModel);
    }
    course_.DustDFF.clear();
}

void CourseLoader::loadSkyDome() {
    const gpu::Camera* camera =
        terrain_.engine && terrain_.engine->camera ? terrain_.engine->camera->GetRwCamera() : nullptr;
    if (!course_.HorizonTextures.empty() && terrain_.engine) {
        // Set before the load, which is given no texture folder of its own.
        scene::setImagePath(course_.HorizonTextures);
        game_.SkyDome = terrain_.engine->LoadDFF(course_.HorizonTextures + "backdrop.dff", "", false);
        if (!game_.SkyDome) game_.SkyDome = terrain_.engine->LoadDFF("./models/backdrop.dff", "", false);
        scene::Atomic* dome =
            game_.SkyDome && !game_.SkyDome->atomics().empty() ? game_.SkyDome->atomics()[0].get() : nullptr;
        // The background colour comes from the dome's first atomic, and changes only if there is
        // also a camera to fit the dome to.
        if (dome && camera) {
            FitSkyDome(*dome, *camera);
            if (const auto top = FindSkyTop(*dome))
                game_.BackgroundColour = {top->red, top->green, top->blue, top->alpha};
        }
    }
    if (game_.SkyDome) {
        log("10. Sky dome loaded.");
    } else {
        log("10. Sky dome is BAD.");
        report(course_.HorizonTextures);
    }
    course_.HorizonTextures.clear();
}

void CourseLoader::loadSounds() {
    if (!SoundIsOn() || !game_.AmbientSound) return;
    constexpr int kFirstAmbientSlot = 6;
    // The first wave goes to slot 6 and later ones to 13, 14 and so on, so slots 7 to 12 are not
    // used here. Both the stated count and the list's size bound the loop.
    for (int i = 0; i < course_.NumAmbientWaves && static_cast<std::size_t>(i) < course_.AmbientWave.size(); ++i)
        SoundLoadSlot(course_.AmbientWave[static_cast<std::size_t>(i)].c_str(), i == 0 ? kFirstAmbientSlot : 12 + i,
                      game_.Volume);
    for (int i = 0; i < course_.NumPosWaves && static_cast<std::size_t>(i) < course_.PosSound.size(); ++i) {
        std::unique_ptr<audio::Sound> sound;
        Sound3DBuffer* buffer = nullptr;
        // A sound that cannot be made leaves both of its entries empty.
        if (SoundCreate3D(course_.PosSound[static_cast<std::size_t>(i)].c_str(), sound, &buffer, game_.Volume) != 1) {
            sound.reset();
            buffer = nullptr;
        }
        // One entry goes into each list on every turn, failures included, so a sound and its
        // buffer added here share the same index.
        terrain_.positionalSoundBuffers.push_back(buffer);
        terrain_.positionalSounds.push_back(std::move(sound));
    }
}

void CourseLoader::chooseWater() {
    if (!preview()) {
        const std::string& textures = course_.TexturePath;
        const auto cut = textures.find_last_of("\\/");
        // The separator stays on the folder; a path without one gives an empty folder.
        const std::string folder = cut == std::string::npos ? std::string() : textures.substr(0, cut + 1);
        const std::string file = ChooseWaterFile(FindCourseFiles(folder, "*.txt"), course_.NoGrass);
        // The first frame that draws makes the water from it.
        terrain_.waterConfigPath = file;
        if (!file.empty()) log("12. Water configuration: " + file);
    }
    course_.TexturePath.clear();
}

void CourseLoader::makeLights() {
    scene::World* world = sectorWorld(0);
    // This return also skips the camera placement at the end, so the camera is left where it was.
    if (!splinesMade_ || preview() || !world) return;
    auto sun = std::shared_ptr<scene::Light>(scene::Light::create(scene::LightType::Directional));
    sun->color = {sunChannel(course_.SunRed), sunChannel(course_.SunGreen), sunChannel(course_.SunBlue), 1.0f};
    auto frame = std::shared_ptr<scene::Frame>(scene::Frame::create());
    // Replace discards any earlier rotation, so it has to come first; the turn about y is then
    // added to it. A SunXRot of -30 gives a tilt of 60 degrees.
    frame->rotate({1, 0, 0}, 90 + course_.SunXRot, scene::CombineOp::Replace);
    frame->rotate({0, 1, 0}, -course_.SunZRot, scene::CombineOp::Post);
    frame->updateObjects();
    sun->setFrame(frame.get());
    world->addLight(*sun);
    game_.SunLight = sun;
    // The light was given the frame as a bare pointer, so game_ keeps the shared owner of each
    // beyond this method.
    game_.SunFrame = frame;
    if (course_.AmbientLight > 0) {
        auto ambient = std::shared_ptr<scene::Light>(scene::Light::create(scene::LightType::Ambient));
        ambient->color = {course_.AmbientLight, course_.AmbientLight, course_.AmbientLight, 0.0f};
        world->addLight(*ambient);
        game_.SecondLight = ambient;
    }
    for (const auto& car : terrain_.trafficCars)
        if (car) car->SetLights(game_.SunLight.get(), game_.SecondLight.get());
    world->flags |= scene::world_flag::Render;
    terrain_.PlaceCameraOnCourse(&course_);
}

}  // namespace mv2::world
