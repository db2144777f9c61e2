// The models, textures and clips of a rider, as its constructor loads them.
#include "engine/core/character_data_struct.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/debug_log.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/working_folder.h"
#include "engine/riders/bike_model_callbacks.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/bike_texture_names.h"
#include "engine/riders/bone_tree.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/rider_random.h"
#include "engine/world/clump_helpers.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/shader_pipeline.h"
#include "engine/world/world_files.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/renderer.h"
#include "platform/paths/paths.h"
#include "platform/scene/stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace mv2::scene;
using mv2::riders::RiderRandom;

namespace {

// Reads the vehicle, its rider, a separate handlebars model and the crash figure from course files
// and fills the EIBike members that describe them. The vehicle goes first: LoadVehicle measures
// and instances its clump, retextures it and settles animIndex and startTime_, which LoadRider
// reuses together with the vehicle's matrix and bottle parts. LoadCrashModel follows LoadRider,
// because it needs the rider's file name, crashClump and riderHierarchy. Clip files are found by
// name: the model's path without its extension, then a running number.
constexpr const char* kHandlebarsModel = "./Characters/RoadBike/RoadHandlebars.dff";
constexpr const char* kHandlebarsTextures = "./Characters/RoadBike/Textures/";
constexpr const char* kHandlebarsBase = "./Characters/RoadBike/RoadHandlebars";
constexpr float kDefaultClipDuration = 1.3333f;
constexpr float kBoneTreeMass = 160;
constexpr int kHandGripBoneClass = 1;  // node id / 1 000 000 of the bone that takes the bottle

// A course file as the description names it, below the working folder.
std::string courseFile(const std::string& name) {
    // An empty name stays empty, so that a missing entry does not turn into the path of the
    // working folder itself.
    return name.empty() ? std::string() : mv2::core::workingFile(name.c_str()).string();
}

// The name without its last `n` characters (empty when it is not longer).
std::string withoutLast(const std::string& name, std::size_t n) {
    // With n = 4, "Bike.dff" gives "Bike", the base for clip and collision names; with n = 3 the
    // dot stays, ready for another extension.
    return name.size() > n ? name.substr(0, name.size() - n) : std::string();
}

// The number of files matching base + "*.anm", as a clip count.
int countClipFiles(const std::string& base) {
    if (base.empty()) return 0;
    // The pattern also matches names without a number, such as a rider's "Crash.anm", so the count
    // can exceed the numbered clips; loadClips leaves null entries for the surplus.
    return static_cast<int>(mv2::paths::list(mv2::core::workingFolder(), base + "*.anm").size());
}

// Clips base-01.anm .. base-NN.anm; a file that does not read leaves its entry null.
struct Clips {
    // Clip number n sits at index n - 1, and durations runs parallel to it, with 0 where the clip
    // is null.
    std::vector<AnimClipPtr> clips;
    std::vector<float> durations;
    // Counts the non-null clips only. With four files of which one fails, this is 3 while the
    // vectors hold 4, so it is no bound for an index.
    int loaded = 0;
};
Clips loadClips(const std::string& base, int files) {
    Clips result;
    for (int n = 1; n <= files; ++n) {
        char name[16];
        // Pads to two digits: 7 gives "-07.anm", 100 gives "-100.anm". Even a ten-digit number
        // fills the 16 characters exactly, the end mark included.
        std::snprintf(name, sizeof name, "-%02d.anm", n);
        AnimClipPtr clip = AnimClip::readFile(courseFile(base + name));
        result.durations.push_back(clip ? clip->duration() : 0);
        result.loaded += clip ? 1 : 0;
        result.clips.push_back(std::move(clip));
    }
    return result;
}

// The extent of a geometry's vertices along x.
float widthAlongX(const Geometry& geometry) {
    const auto& vertices = geometry.morphTarget.vertices;
    if (vertices.empty()) return 0;
    float low = vertices[0].x, high = vertices[0].x;
    for (const V3d& v : vertices) low = std::min(low, v.x), high = std::max(high, v.x);
    return high - low;
}

// Measured between world positions, so the frames may hang under different parents; a missing
// frame gives 0.
float distanceBetween(const Frame* a, const Frame* b) { return a && b ? length(a->ltm().pos - b->ltm().pos) : 0; }

// The pointer leads into the list itself and holds only while the list is unchanged. Null stands
// for an index out of range, negative ones included.
const std::string* entryOf(const std::vector<std::string>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? &list[index] : nullptr;
}

// Accepts a null clump, so callers can pass a member's get() without testing it first.
void forAllAtomicsOf(Clump* clump, const std::function<void(Atomic&)>& visit) {
    if (!clump) return;
    clump->forAllAtomics([&](Atomic& a) {
        visit(a);
        return true;
    });
}

mv2::gpu::Renderer* rendererOf(const EngineImplementation* engine) {
    return engine && engine->d3dDevice ? &engine->d3dDevice->renderer() : nullptr;
}

mv2::gpu::Camera* cameraOf(const EngineImplementation* engine) {
    return engine && engine->camera ? engine->camera->GetRwCamera() : nullptr;
}

mv2::world::AtomicInstancer instancerOf(const EngineImplementation* engine) {
    const _GlobalDataStruct* global = EIBikeServices::Get().GlobalData();
    return {cameraOf(engine), rendererOf(engine), global && global->InstanceAtomics};
}

// The clip must be set before the time, and the matrices are updated last so that they show the
// pose at that time. If the hierarchy refuses the clip, neither is touched.
void startClip(HAnimHierarchy* hierarchy, const AnimClipPtr& clip, float time) {
    if (!hierarchy || !clip || !hierarchy->setCurrentAnim(clip)) return;
    hierarchy->setCurrentTime(time);
    hierarchy->updateMatrices();
}

}  // namespace

// An index outside VehicleDFF falls back to 0. That does not promise an entry 0, since the list
// may be empty, so users of the result still go through entryOf.
int EIBike::CheckedBikeType() const {
    if (!courseData || !character) return 0;
    return entryOf(courseData->VehicleDFF, character->BikeType) ? character->BikeType : 0;
}

int EIBike::VehicleModelIndex() const {
    // For a runner the VehicleDFF list is indexed by gender instead of bike type; a negative
    // gender counts as 0.
    if (vehicleKind != VehicleKind::Runner) return CheckedBikeType();
    const int gender = character ? std::max(0, character->Gender) : 0;
    return courseData && entryOf(courseData->VehicleDFF, gender) ? gender : 0;
}

int EIBike::RiderModelIndex() const {
    if (!courseData || !character) return 0;
    const int gender = std::max(0, character->Gender);
    return entryOf(courseData->CharDFF, gender) ? gender : 0;
}

std::string EIBike::VehicleModelFile() const {
    const std::string* file = courseData ? entryOf(courseData->VehicleDFF, VehicleModelIndex()) : nullptr;
    return file ? *file : std::string();
}

void EIBike::LoadUVAnimations() {
    const std::string file = VehicleModelFile();
    if (file.size() < 3) return;
    const auto stream = openFileStream(courseFile(withoutLast(file, 3) + "uva"), FileMode::Read);
    if (!stream) return;
    uvAnimDictionary = UVAnimDictionary::streamRead(*stream);
    // Made current only if the stream yielded a dictionary; otherwise the one that was current
    // before stays so.
    if (uvAnimDictionary) UVAnimDictionary::setCurrent(uvAnimDictionary);
}

// Without the model nothing else is set. The hierarchy is looked up only if the first clip was
// read, and that clip is posed at time 0 before the clump joins the world.
void EIBike::LoadHandlebars() {
    handlebarsClump = mv2::world::LoadDFF(courseFile(kHandlebarsModel), courseFile(kHandlebarsTextures), false);
    if (!handlebarsClump) return;
    mv2::gpu::Camera* camera = cameraOf(engine);
    forAllAtomicsOf(handlebarsClump.get(), [&](Atomic& a) { SimpleClumpInstanceAtomicCB(a, camera); });
    const Clips clips = loadClips(kHandlebarsBase, countClipFiles(kHandlebarsBase));
    handlebarsAnims = clips.clips;
    handlebarsDurations = clips.durations;
    handlebarsAnimCount = clips.loaded;
    if (!handlebarsAnims.empty() && handlebarsAnims[0] && handlebarsClump->frame()) {
        handlebarsHierarchy = mv2::riders::FindHierarchyCB(*handlebarsClump->frame(), *handlebarsClump);
        startClip(handlebarsHierarchy.get(), handlebarsAnims[0], 0);
    }
    mv2::world::AddClumpToWorld(handlebarsClump.get(), world);
}

void EIBike::LoadVehicle(const std::string& choice) {
    const std::string file = VehicleModelFile();
    // A non-empty name also proves that courseData is set, which the steps below rely on when they
    // use it unchecked.
    if (file.empty()) return;
    vehicleClump = mv2::world::LoadDFF(courseFile(file), courseFile(courseData->VehicleTexPath), false);
    // The collision model lies beside the vehicle's: "Bike.dff" leads to "BikeCollision.dff". It
    // is loaded without textures, and even when the vehicle itself did not load.
    if (file.size() > 4)
        collisionClump = mv2::world::LoadDFF(courseFile(withoutLast(file, 4) + "Collision.dff"), "", false);
    if (!vehicleClump) return;
    // Must come before the retexturing, because it replaces vehicleClump with the instanced clump,
    // whose materials are the ones to change.
    FindVehicleParts();
    RetextureVehicle(choice);
    if (IsMyTranslucentSlot()) forAllAtomicsOf(vehicleClump.get(), mv2::riders::MakeTranslucentCB);
    LoadVehicleAnimations();
    StartVehicleAnimation();
}

void EIBike::FindVehicleParts() {
    // This first search serves only to measure. Spheres and widths are copied out of the geometry
    // before InstanceClump takes the clump over; no frame pointer from here is kept.
    const mv2::riders::VehicleParts found = mv2::riders::FindVehicleParts(*vehicleClump);
    for (int i = 0; i < 5; ++i) {
        if (!found[i]) continue;
        const Atomic* atomic = mv2::riders::FirstAtomicOf(*found[i]);
        if (!atomic || !atomic->geometry()) continue;
        wheelSpheres[i] = atomic->geometry()->morphTarget.boundingSphere;
        wheelWidths[i] = widthAlongX(*atomic->geometry());
    }
    // Taken from part 0 alone: a radius of 1.1 gives about 6.91 for each turn of the wheel.
    wheelCircumference = 2 * kPi * wheelSpheres[0].radius;

    vehicleClump = mv2::world::InstanceClump(std::move(vehicleClump), instancerOf(engine));
    if (!vehicleClump) return;
    std::vector<Material*> materials;
    forAllAtomicsOf(vehicleClump.get(), [&](Atomic& a) { mv2::riders::CollectMaterialsCB(a, materials); });
    // Several materials can share one UV animation; the search keeps each in the list once.
    for (const Material* material : materials)
        for (const UVAnimPtr& anim : material->uvAnims)
            if (anim && std::find(uvAnims.begin(), uvAnims.end(), anim) == uvAnims.end()) uvAnims.push_back(anim);

    // Searched again, since the frames stored from here on must belong to the clump that
    // InstanceClump returned.
    const mv2::riders::VehicleParts parts = mv2::riders::FindVehicleParts(*vehicleClump);
    // Parts 0 and 1 are both required, otherwise the count is 0. Parts 2 and 3 must both be
    // present to make 4; with just one of them the count stays 2.
    wheelCount = !parts[0] || !parts[1] ? 0 : parts[2] && parts[3] ? 4 : 2;
    if (wheelCount == 2 && parts[4]) {
        bottleFrame = parts[4];
        bottleAtomic = mv2::riders::FirstAtomicOf(*parts[4]);
        if (bottleAtomic) {
            // The clone gets a frame of its own, so it can be placed apart from the bottle on the
            // bike. bottleModelFrame holds that frame, as setFrame receives only a raw pointer.
            bottleModelFrame = Frame::create();
            bottleModel = bottleAtomic->clone();
            bottleModel->setFrame(bottleModelFrame.get());
            EIShaderPipeline::ApplyToAtomic(bottleModel.get());
        }
    }
    for (int i = 0; i < 4; ++i) wheelFrames[i] = parts[i];
    // The same part that serves as the bottle's frame on a two-wheeler is stored here for every
    // wheel count.
    steeringFrame = parts[4];
    wheelBase[0] = distanceBetween(parts[0], parts[1]);
    if (wheelCount == 4) {
        wheelBase[1] = distanceBetween(parts[0], parts[2]);
        wheelBase[2] = distanceBetween(parts[1], parts[3]);
    }
    // The wheels reach beyond their axles by one radius at each end: a base of 3.3 and radii of
    // 1.1 give (3.3 + 1.1 + 1.1) / 2 = 2.75.
    halfLength = (wheelBase[0] + wheelSpheres[0].radius + wheelSpheres[1].radius) / 2;
}

mv2::riders::TextureSearch EIBike::TextureSearchOfCourse() const {
    const _GlobalDataStruct* global = EIBikeServices::Get().GlobalData();
    const std::filesystem::path working = mv2::core::workingFolder();
    std::filesystem::path install = working;
    if (global && !global->InstallPath.empty()) {
        std::string path = global->InstallPath;
        // Forward slashes separate folders on every platform, whereas a backslash is an ordinary
        // character in a path outside Windows.
        for (char& c : path)
            if (c == '\\') c = '/';
        install = path;
    }
    return mv2::riders::DiskTextureSearch(install, working, {courseData->VehicleTexPath, courseData->CharTexPath});
}

void EIBike::RetextureVehicle(const std::string& choice) {
    const int type = CheckedBikeType();
    std::string chosen = mv2::riders::DefaultVehicleTexture(vehicleKind, type, bikeIndex);
    // An empty default means this vehicle keeps the textures of its model, and then the rider's
    // choice is not looked at either. Otherwise a custom texture, if found, replaces the default.
    if (!chosen.empty()) {
        if (auto custom =
                mv2::riders::CustomVehicleTexture(choice, sport, vehicleKind, type, bikeIndex, TextureSearchOfCourse()))
            chosen = *custom;
        const std::string* base = entryOf(courseData->VehicleBaseTex, type);
        // The model already carries the base texture, so materials are changed only for a
        // different name.
        if (base && chosen != *base) {
            mv2::riders::RetextureNames names{chosen, *base};
            forAllAtomicsOf(vehicleClump.get(), [&](Atomic& a) { mv2::riders::RetextureMaterialsCB(a, names); });
        }
    }
    std::vector<Material*> materials;
    forAllAtomicsOf(vehicleClump.get(), [&](Atomic& a) { mv2::riders::CollectMaterialsCB(a, materials); });
}

bool EIBike::IsMyTranslucentSlot() const {
    const EIBikeServices& services = EIBikeServices::Get();
    const _GlobalDataStruct* global = services.GlobalData();
    // Missing global data counts as not being in PelotonMode.
    return services.IsMyMultiplayerSlot(bikeIndex) && !(global && global->PelotonMode);
}

void EIBike::LoadVehicleAnimations() {
    idleAnimTimer = 5 + RiderRandom::Get().Below(35);
    const std::string base = withoutLast(VehicleModelFile(), 4);
    vehicleAnimFiles = countClipFiles(base);
    // With no clip files, one default duration is stored while vehicleAnims stays empty.
    // StartVehicleAnimation then still has a length to draw a start time from, but starts no clip.
    if (vehicleAnimFiles == 0) {
        animDurations = {kDefaultClipDuration};
        vehicleAnimCount = 1;
        return;
    }
    Clips clips = loadClips(base, vehicleAnimFiles);
    vehicleAnims = std::move(clips.clips);
    animDurations = std::move(clips.durations);
    vehicleAnimCount = clips.loaded;
}

void EIBike::StartVehicleAnimation() {
    animIndex = vehicleKind == VehicleKind::CrossCountrySkier ? RiderRandom::Get().Below(3) : 0;
    const float duration = animIndex < static_cast<int>(animDurations.size()) ? animDurations[animIndex] : 0;
    // Drawn in whole hundredths of a second: a duration of 1.3333 gives a limit of 133, and a draw
    // of 57 starts the clip at 0.57.
    startTime_ = RiderRandom::Get().Below(static_cast<int>(duration * 100)) * 0.01f;
    // animIndex and startTime_ are set by now, so the rider can use them even if the vehicle has
    // no frame.
    if (!vehicleClump->frame()) return;
    vehicleHierarchy = mv2::riders::FindHierarchyCB(*vehicleClump->frame(), *vehicleClump);
    if (animIndex < static_cast<int>(vehicleAnims.size()))
        startClip(vehicleHierarchy.get(), vehicleAnims[animIndex], startTime_);
}

void EIBike::LoadRider(const std::string& choice) {
    if (courseData->NumCharDFFs == 0) return;
    const int gender = RiderModelIndex();
    const std::string* file = entryOf(courseData->CharDFF, gender);
    if (!file || file->empty()) return;
    // Kept because LoadRiderAnimations and LoadCrashModel build their file names from it.
    riderModelFile_ = *file;
    riderClump = mv2::world::LoadDFF(courseFile(*file), courseFile(courseData->CharTexPath), false);
    const std::size_t dot = file->rfind('.');
    if (dot != std::string::npos)
        crashClump = mv2::world::LoadDFF(courseFile(file->substr(0, dot) + "Crash.dff"), "", false);
    if (!riderClump) return;

    riderAnimFiles = countClipFiles(withoutLast(*file, 4));
    const bool clearsNames = vehicleKind == VehicleKind::RoadBike || mv2::riders::IsMountainBike(vehicleKind) ||
                             mv2::riders::IsBoat(vehicleKind) || vehicleKind == VehicleKind::PedalCar;
    // For these kinds the "name" entry is removed from every frame below the root, so later code
    // cannot find their frames by it.
    if (clearsNames && riderClump->frame())
        forEachFrameDepthFirst(*riderClump->frame(), [](Frame& f) { f.userData().remove("name"); });
    RetextureRider(choice, gender);
    // Puts the rider's root where the vehicle's is; without a vehicle it keeps the matrix from its
    // file.
    if (riderClump->frame() && vehicleClump && vehicleClump->frame())
        riderClump->frame()->matrix() = vehicleClump->frame()->matrix();
    LoadRiderAnimations();
    if (IsMyTranslucentSlot()) forAllAtomicsOf(riderClump.get(), mv2::riders::MakeTranslucentCB);
}

void EIBike::RetextureRider(const std::string& choice, int gender) {
    std::string chosen = mv2::riders::DefaultRiderTexture(vehicleKind, gender, bikeIndex);
    if (chosen.empty()) return;
    if (auto custom =
            mv2::riders::CustomRiderTexture(choice, sport, vehicleKind, gender, bikeIndex, TextureSearchOfCourse()))
        chosen = *custom;
    // Decided by the course's CharStyle, not by this rider's own vehicleKind.
    const bool skater = courseData->CharStyle == static_cast<int>(VehicleKind::SpeedSkater);
    forAllAtomicsOf(riderClump.get(), [&](Atomic& a) { mv2::riders::RetextureAllMaterialsCB(a, chosen, skater); });

    const std::string normalName = mv2::riders::RiderNormalMap(vehicleKind, gender);
    // No name leaves the materials as they are, unlike a map that is switched off or unreadable,
    // which leads to the clearing below.
    if (normalName.empty()) return;
    TexturePtr normalMap;
    // NoTreeShadows also switches off the rider's normal map.
    if (!courseData->NoTreeShadows) {
        normalMap = mv2::riders::ReadNamedTexture(normalName);
        if (normalMap) normalMap->setFilter(FilterMode::LinearMipLinear);
    }
    if (normalMap) {
        forAllAtomicsOf(riderClump.get(), [&](Atomic& a) { mv2::riders::SetNormalMapCB(a, normalMap); });
        return;
    }
    // Without a normal map, both the normal and environment maps are cleared and the atomics are
    // put on the skinned pipeline.
    forAllAtomicsOf(riderClump.get(), [](Atomic& a) {
        mv2::riders::SetNormalMapCB(a, nullptr);
        mv2::riders::SetEnvironmentMapCB(a, nullptr);
        mv2::riders::SetAtomicPipelineCB(a, atomic_pipeline::Skinned);
    });
}

void EIBike::LoadRiderAnimations() {
    Clips clips = loadClips(withoutLast(riderModelFile_, 4), riderAnimFiles);
    riderAnims = std::move(clips.clips);
    riderAnimCount = clips.loaded;
    if (riderClump->frame()) riderHierarchy = mv2::riders::FindHierarchyCB(*riderClump->frame(), *riderClump);
    // The vehicle's clip number and start time are used again, so both figures begin at the same
    // point. If the rider has no clip of that number, none is started.
    if (riderHierarchy && animIndex < static_cast<int>(riderAnims.size()))
        startClip(riderHierarchy.get(), riderAnims[animIndex], startTime_);

    if (riderHierarchy) {
        const auto& nodes = riderHierarchy->nodes();
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
            // Integer division keeps the millions: 1000023 gives 1 and matches, 2000001 gives 2
            // and does not. The first match ends the search.
            if (nodes[i].id / 1000000 != kHandGripBoneClass) continue;
            handGripBone.nodeIndex = i;
            handGripBone.frame = nodes[i].frame;
            break;
        }
    }
    // Needs the bottle parts that FindVehicleParts sets, so this holds only when a two-wheeler
    // with a bottle was loaded beforehand.
    handGripBone.exists = bottleAtomic && bottleFrame && handGripBone.frame && bottleModel;

    const bool ragdollKind = !(mv2::riders::IsOnFoot(vehicleKind) || vehicleKind == VehicleKind::Kayak ||
                               vehicleKind == VehicleKind::SurfSki);
    // Riders on foot, in a kayak or on a surf ski get neither a bone tree nor a head frame.
    if (!ragdollKind) return;
    boneTree = EIBoneTree::Create(*riderClump, riderHierarchy, 0, kBoneTreeMass);
    headFrameOwned = Frame::create();
    headFrame = headFrameOwned.get();
}

void EIBike::LoadCrashModel() {
    if (!crashClump || riderModelFile_.size() <= 4) return;
    crashAnim = AnimClip::readFile(courseFile(withoutLast(riderModelFile_, 4) + "Crash.anm"));
    // Without the crash clip there is no crash hierarchy or bone tree, and the rider's hierarchy
    // keeps its flags.
    if (!crashAnim) return;
    if (crashClump->frame()) crashHierarchy = mv2::riders::FindHierarchyCB(*crashClump->frame(), *crashClump);
    startClip(crashHierarchy.get(), crashAnim, 0);
    // An assignment, not an added bit: any other flags of the rider's hierarchy are dropped.
    if (riderHierarchy) riderHierarchy->flags = hanim_flag::UpdateLtms;
    crashBoneTree = EIBoneTree::Create(*crashClump, crashHierarchy, 0, kBoneTreeMass);
}

void EIBike::InstanceRiderAtomics() {
    mv2::gpu::Camera* camera = cameraOf(engine);
    forAllAtomicsOf(riderClump.get(), [&](Atomic& a) { SimpleClumpInstanceAtomicCB(a, camera); });
}

void EIBike::SimpleClumpInstanceAtomicCB(Atomic& atomic, mv2::gpu::Camera* camera) {
    const _GlobalDataStruct* global = EIBikeServices::Get().GlobalData();
    mv2::gpu::Renderer* renderer = rendererOf(EngineImplementation::GetInstance());
    // With instancing switched off, or no camera or renderer, the atomic is left as it is and
    // nothing is logged.
    if (!global || !global->InstanceAtomics || !camera || !renderer) return;
    bool instanced = false;
    // If this camera is already current, its update is left to whoever began it; beginning and
    // ending one here would close theirs early.
    const bool ownUpdate = mv2::gpu::Camera::current() != camera;
    if (!ownUpdate || camera->beginUpdate()) {
        instanced = renderer->instanceAtomic(atomic);
        if (ownUpdate) camera->endUpdate();
    }
    // Reached as well when beginUpdate fails, so the message covers both cases.
    if (!instanced)
        WriteDebugLog("RpAtomicInstance() in EIBike::SimpleClumpInstanceAtomicCB failed!", "ClassBuilder\\EIBike",
                      __LINE__, false, 0, true);
}
