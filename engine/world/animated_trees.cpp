/*
 * Keeps one pool of copies for a tree or grass model and lends them to course sectors. Initialize
 * loads the model, looks for numbered textures and lays the copies out in equal, consecutive
 * groups, one per texture variant, so an entry's place in `instances` decides its group.
 * AttachInstances marks entries with an owner and places them, DetachInstances clears the owner,
 * and both the billboard update and the drawing pass over entries without one. Initialize must
 * succeed before anything is attached, because new copies are cloned from the first entry of their
 * group.
 */
#include "engine/world/animated_trees.h"

#include "engine/core/course_catalogue.h"
#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/engine_services.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/shader_pipeline.h"
#include "engine/world/shader_pipeline_helpers.h"
#include "platform/gpu/device.h"
#include "platform/scene/fs_manager.h"
#include "platform/scene/texture.h"

#include <algorithm>
#include <cstdio>

using mv2::scene::V3d;

namespace {

// Grass of this course is drawn only on the side of the course the followed rider rides.
constexpr int kTwoWayGrassCourse = 13;
constexpr const char* kSourcePath = ".\\ClassBuilder\\MV2DynaTree";
// Read only where records name a variant. A tree pool of 8000 grows there while it holds at most
// 7989 entries; one more for each of at most 10 groups still fits.
constexpr int kCloneGrowthLimit = 10;  // the pool grows by one a group while this far below its block

// Null while there is no engine or no camera. Preparing an atomic is then skipped, and billboards
// turn toward the world origin.
mv2::gpu::Camera* deviceRenderCamera() {
    EngineImplementation* engine = EngineImplementation::GetInstance();
    return engine && engine->camera ? engine->camera->GetRwCamera() : nullptr;
}

// Draws an atomic as RenderWare did: through its pipeline's callback when it has one.
void drawAtomic(mv2::scene::Atomic& atomic, mv2::gpu::Renderer& renderer) {
    if (atomic.renderCallback)
        atomic.renderCallback(atomic);
    else
        renderer.renderAtomic(atomic);
}

void tint(mv2::scene::Geometry& geometry, mv2::scene::RGBA colour) {
    geometry.flags |= mv2::scene::geometry_flag::ModulateMaterialColor;
    for (const auto& material : geometry.materials) {
        if (!material) continue;
        // An untextured material keeps its own red, green and blue and takes only the alpha, so it
        // fades together with the textured ones.
        if (material->texture)
            material->color = colour;
        else
            material->color.alpha = colour.alpha;
    }
}

}  // namespace

std::unique_ptr<MV2DynaTree> MV2DynaTree::Create(int typeNumber, int defaultCount, bool grass, const char* modelName,
                                                 const char* folder, int ignored) {
    auto tree = std::make_unique<MV2DynaTree>(typeNumber, defaultCount, grass);
    if (!tree->Initialize(modelName, folder, ignored)) return nullptr;
    return tree;
}

MV2DynaTree::MV2DynaTree(int type, int defaultCount, bool grass)
    : instanceCount(defaultCount), typeNumber(type), isGrass(grass) {}

MV2DynaTree::~MV2DynaTree() {
    // The copies' atomics go before their frames.
    for (TreeInstance& entry : instances) {
        // The atomic was given its frame as a plain pointer, so it must not outlive the frame.
        entry.atomic.reset();
        entry.frame.reset();
    }
    instances.clear();
    instanceCount = 0;
}

// Looks the count up under the two-digit type number and the name, such as "03-oak" for type 3, so
// `name` must be set first. It overwrites `instanceCount`, and without game data it asks for sport
// 0 and course 0.
void MV2DynaTree::ReadTreeCount() {
    const _GameStruct* game = MV2Game::GetGameData();
    char key[160];
    std::snprintf(key, sizeof key, "%02d-%s", typeNumber, name.c_str());
    instanceCount = ReadCourseTreeCount(game ? game->Sport : 0, game ? game->CourseID : 0, key);
}

// Builds the whole pool in a fixed order: count, first model, variants, group size, then the
// copies. On failure the pool and the name are left empty and false is returned.
bool MV2DynaTree::Initialize(const char* modelName, const char* folder, int /*ignored*/) {
    name = modelName ? modelName : "";
    // Saved because ReadTreeCount overwrites the constructor's count; a count of 0 read from the
    // course brings it back.
    const int defaultCount = instanceCount;
    ReadTreeCount();
    if (instanceCount == 0) instanceCount = defaultCount;
    const std::string props = folder ? folder : "";
    path_ = props + name;
    textureFolder_ = props + "Textures\\";
    instanceCount = std::clamp(instanceCount, 1, poolLimit());
    // Room for the full limit up front, so growth within it never reallocates. Entries still shift
    // when a copy is inserted into a group.
    instances.reserve(static_cast<std::size_t>(poolLimit()));
    instances.resize(1);
    if (!loadModel(0, 0)) {
        instances.clear();
        name.clear();
        return false;
    }
    // Needs entry 0 loaded, and must run before the loop below, whose loadModel calls take their
    // textures from the list it fills.
    findVariants(*instances[0].atomic);
    // A quad turns toward the camera; a crowd of solid trees is cut.
    isBillboard = instances[0].atomic->geometry()->numTriangles() == 2;
    // A solid model asked for 8000 times or more drops to 3000 copies, while 7999 stays as it is.
    // This comes before the rounding to whole groups so that the cut count is rounded too.
    if (!isBillboard && instanceCount >= kPoolBlock) instanceCount = kCutCount;
    growToMultipleOfVariants();
    // With 20 copies and 3 variants the count has grown to 21, so each group holds 7 and the
    // groups start at entries 0, 7 and 14.
    instancesPerVariant = variantCount > 0 ? instanceCount / variantCount : instanceCount;
    if (variantCount > 0) instances[0].variant = 1;
    for (int k = 1; k < instanceCount; ++k) {
        const int group = k / instancesPerVariant;
        instances.resize(static_cast<std::size_t>(k) + 1);
        // The first entry of a group loads the model afresh, because the variant's texture sits in
        // the geometry's material and clones share that geometry. Going upward through k ensures
        // this entry exists before the rest of its group is cloned from it.
        if (variantCount > 0 && k % instancesPerVariant == 0) {
            if (!loadModel(k, group)) {
                instances.clear();
                name.clear();
                return false;
            }
            instances[k].variant = group + 1;
        } else {
            CreateInstance(k, group);
        }
    }
    char key[160];
    std::snprintf(key, sizeof key, "%02d-%s", typeNumber, name.c_str());
    countKey = key;
    // The list serves only findVariants and loadModel, which are finished here; `variantCount`
    // goes on describing the groups.
    variantTextures_.clear();
    return true;
}

// Opening the camera update is the last test in the chain, so it happens only when everything else
// is present, and an opened update always reaches endUpdate.
void MV2DynaTree::instanceOnDevice(mv2::scene::Atomic& atomic) {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    mv2::gpu::Camera* camera = deviceRenderCamera();
    mv2::gpu::Device* device = CurrentGpuDevice();
    if (!global || !global->InstanceAtomics || !camera || !device || !camera->beginUpdate()) return;
    // A failure leaves the plain atomic, drawn without being prepared ahead.
    if (!device->renderer().instanceAtomic(atomic))
        WriteDebugLog("RpAtomicInstance() in MV2DynaTree::Initialize() failed!", kSourcePath, __LINE__, false, 0, true);
    camera->endUpdate();
}

// Takes one atomic out of a freshly loaded clump, gives it a frame of its own and drops the rest
// of the clump. The entry at `index` must already exist in `instances`.
bool MV2DynaTree::loadModel(int index, int group) {
    EngineImplementation* engine = EngineImplementation::GetInstance();
    std::unique_ptr<mv2::scene::Clump> clump = engine ? engine->LoadDFF(path_, textureFolder_, false) : nullptr;
    if (!clump || clump->atomics().empty() || !clump->atomics().back()->geometry()) return false;
    // The first atomic of the model's walk.
    mv2::scene::Atomic& first = *clump->atomics().front();
    auto& geometry = *first.geometry();
    // Taken from the first load only; it stands for every copy of the type, whatever its variant.
    if (index == 0) boundingSphere = first.boundingSphere();
    // `variantCount` is still 0 during the first load, so only the later groups change texture
    // here; findVariants does it for group 0.
    if (variantCount > 0 && !geometry.materials.empty() && geometry.materials[0] && !variantTextures_.empty())
        geometry.materials[0]->texture = variantTextures_[static_cast<std::size_t>(group % variantCount)];
    // Baked vertex colours go to full white, while their alpha is left alone.
    for (mv2::scene::RGBA& c : geometry.prelit) c.red = c.green = c.blue = 255;
    TreeInstance& entry = instances[static_cast<std::size_t>(index)];
    entry.atomic = clump->removeAtomic(first);
    // Unhooks the atomic from the clump's frame before the clump is destroyed, which would
    // otherwise leave it pointing at a dead frame.
    entry.atomic->setFrame(nullptr);
    clump.reset();
    entry.frame = mv2::scene::Frame::create();
    entry.atomic->setFrame(entry.frame.get());
    instanceOnDevice(*entry.atomic);
    return true;
}

// Tries the numbers 00 to 99 after the base texture name and keeps the first ten that exist and
// load, so gaps in the numbering do no harm. Without a textured first material the type has no
// variants.
void MV2DynaTree::findVariants(const mv2::scene::Atomic& first) {
    const auto& materials = first.geometry()->materials;
    if (materials.empty() || !materials[0] || !materials[0]->texture) return;
    const std::string base = materials[0]->texture->name();
    // Variants are the numbered textures beside the model's own: oak_a01.dds, oak_a02.dds ...
    const std::string savedPath = mv2::scene::imagePath();
    // The image path is shared by all texture reading, so the previous one is put back after the
    // loop.
    mv2::scene::setImagePath(textureFolder_);
    for (int number = 0; number < 100 && static_cast<int>(variantTextures_.size()) < kMaxVariants; ++number) {
        char file[64];
        std::snprintf(file, sizeof file, "%02d", number);
        if (!mv2::scene::FileSystemManager::instance().exists(textureFolder_ + base + file + ".dds")) continue;
        if (auto texture = mv2::scene::readTexture(base + file)) variantTextures_.push_back(std::move(texture));
    }
    mv2::scene::setImagePath(savedPath);
    variantCount = static_cast<int>(variantTextures_.size());
    // The loaded model takes the first variant's texture, so entry 0 can serve as the source of
    // group 0.
    if (variantCount > 0) materials[0]->texture = variantTextures_[0];
}

// Rounds the count up to whole groups, or down when the limit gets in the way. With 3 variants, 20
// becomes 21, but 7999 trees grow to 8000, stop at the limit and fall back to 7998.
void MV2DynaTree::growToMultipleOfVariants() {
    if (variantCount <= 0) return;
    while (instanceCount % variantCount != 0 && instanceCount < poolLimit()) ++instanceCount;
    // A block that is no multiple keeps whole groups only.
    instanceCount -= instanceCount % variantCount;
}

// Clones the first entry of the group, which must already be loaded, and gives the clone its own
// frame. A negative group uses the source of group 0.
TreeInstance MV2DynaTree::makeInstance(int group) {
    TreeInstance entry;
    entry.variant = variantCount > 0 ? group + 1 : 0;
    const TreeInstance& source = instances[static_cast<std::size_t>(groupStart(std::max(group, 0)))];
    entry.atomic = source.atomic->clone();
    entry.frame = mv2::scene::Frame::create();
    entry.atomic->setFrame(entry.frame.get());
    EIShaderPipeline::ApplyToAtomic(entry.atomic.get());
    // Quads get their heading from UpdateBillboards; solid copies get a random turn about the
    // vertical axis. `random_` keeps its default seed, so a pool built in the same order gets the
    // same turns on each run.
    if (!isBillboard) {
        std::uniform_int_distribution<int> degrees(0, 359);
        entry.frame->rotate({0, 1, 0}, static_cast<float>(degrees(random_)), mv2::scene::CombineOp::Replace);
    }
    return entry;
}

// An index of 0 or more fills that entry, extending the vector if needed; a negative one grows the
// pool. Growth silently does nothing at the limit, so callers check the size or search again.
void MV2DynaTree::CreateInstance(int index, int group) {
    if (index >= 0) {
        if (index >= static_cast<int>(instances.size())) instances.resize(static_cast<std::size_t>(index) + 1);
        instances[static_cast<std::size_t>(index)] = makeInstance(group);
        return;
    }
    if (variantCount <= 0) {
        if (static_cast<int>(instances.size()) >= poolLimit()) return;
        instances.push_back(makeInstance(0));
        instanceCount = static_cast<int>(instances.size());
        return;
    }
    // Groups must stay equal in size, so the pool grows by one per variant or not at all: 7998
    // trees with 3 variants would become 8001 and are refused.
    if (static_cast<int>(instances.size()) + variantCount > poolLimit()) return;
    // One more at the end of every group; the later groups move up to make room.
    for (int g = variantCount - 1; g >= 0; --g) {
        TreeInstance made = makeInstance(g);
        // Working from the last group down keeps the earlier offsets valid. Three groups of 7 get
        // insertions at 21, 14 and 7, after which the groups start at 0, 8 and 16.
        const auto at = instances.begin() + (static_cast<std::ptrdiff_t>(g) + 1) * instancesPerVariant;
        instances.insert(at, std::move(made));
    }
    // Raised only after the loop, since makeInstance finds its source entries through the old
    // group size.
    ++instancesPerVariant;
    instanceCount = static_cast<int>(instances.size());
}

// Claims the entry for the sector and sets its world position. Only the position of the sector's
// frame is added, not its rotation, and it is read once, at this moment.
void MV2DynaTree::placeRecord(TreeInstance& entry, mv2::scene::Clump* sector, int record, const V3d* positions,
                              const V3d* upVectors, const int* scalePercents) {
    entry.owner = sector;
    entry.visible = 1;
    entry.position = positions ? positions[record] : V3d{};
    if (upVectors) entry.upVector = upVectors[record];
    mv2::scene::Matrix& m = entry.frame->matrix();
    m.pos = {0, 0, 0};
    const int percent = scalePercents ? scalePercents[record] : 100;
    // The position was zeroed just above, so scaling changes size only; 150 gives a factor of 1.5.
    // Zero or negative percentages count as unscaled, and the stored percentage lets
    // DetachInstances undo the scale.
    if (percent != 100 && percent > 0) {
        const float s = static_cast<float>(percent) / 100.0f;
        entry.frame->scale({s, s, s}, mv2::scene::CombineOp::Post);
        entry.scalePercent = percent;
    }
    const V3d origin = sector && sector->frame() ? sector->frame()->ltm().pos : V3d{};
    entry.frame->matrix().pos = entry.position + origin;
    entry.frame->updateObjects();
}

// `wanted` is an end index, not a number of copies: start 5 and wanted 8 cover records 5, 6 and 7.
// Without variant numbers any free entry will do; with them a record only takes an entry of its
// own group.
int MV2DynaTree::AttachInstances(mv2::scene::Clump* sector, int wanted, int start, const V3d* positions,
                                 const V3d* upVectors, const int* scalePercents, const int* variantNumbers) {
    int owned = 0;
    // Counted before anything is placed, so the copies lent below are not included.
    for (const TreeInstance& entry : instances) owned += entry.owner == sector ? 1 : 0;
    int placed = 0;
    int record = start;
    if (!variantNumbers || variantCount <= 0) {
        for (std::size_t i = 0; record < wanted; ++i) {
            if (i >= instances.size()) {
                if (static_cast<int>(instances.size()) >= poolLimit()) break;
                CreateInstance(-1, -1);
                // CreateInstance may have declined to grow, so the size is tested again before the
                // entry is read.
                if (i >= instances.size()) break;
            }
            if (instances[i].owner) continue;
            placeRecord(instances[i], sector, record++, positions, upVectors, scalePercents);
            ++placed;
        }
    } else {
        for (; record < wanted; ++record) {
            const int v = variantNumbers[record];
            // Variant numbers start at 1 and wrap: with 3 variants, 1, 2, 3 and 4 give groups 0,
            // 1, 2 and 0. Zero and negative numbers go to group 0.
            const int group = v <= 0 ? 0 : (v - 1) % variantCount;
            const auto freeEntry = [&]() -> TreeInstance* {
                for (int i = groupStart(group); i < groupStart(group + 1); ++i)
                    if (!instances[static_cast<std::size_t>(i)].owner) return &instances[static_cast<std::size_t>(i)];
                return nullptr;
            };
            TreeInstance* entry = freeEntry();
            if (!entry && static_cast<int>(instances.size()) < poolLimit() - kCloneGrowthLimit) {
                CreateInstance(-1, -1);
                // Growth moved the later groups and widened each one, so the search runs again
                // with the new bounds instead of reusing an old pointer.
                entry = freeEntry();
            }
            if (!entry) continue;  // the group is full: this record stays unplaced
            placeRecord(*entry, sector, record, positions, upVectors, scalePercents);
            ++placed;
        }
    }
    attachedCount += placed;
    mostAttached = std::max(mostAttached, attachedCount);
    return record + owned;
}

// Frees the entries but keeps their atomics, frames and random turns for the next sector. A null
// sector takes nothing back.
int MV2DynaTree::DetachInstances(mv2::scene::Clump* sector) {
    int taken = 0;
    for (TreeInstance& entry : instances) {
        if (!sector || entry.owner != sector) continue;
        entry.owner = nullptr;
        if (entry.scalePercent != 0 && entry.scalePercent != 100) {
            // The inverse factor, 100/150 for a copy at 150 percent. Moving to the origin and back
            // keeps the position from being scaled. Without this the next loan would start from a
            // scaled matrix, as placeRecord resets only the position.
            const float s = 100.0f / static_cast<float>(entry.scalePercent);
            const V3d position = entry.frame->matrix().pos;
            entry.frame->translate(-position, mv2::scene::CombineOp::Post);
            entry.frame->scale({s, s, s}, mv2::scene::CombineOp::Post);
            entry.frame->translate(position, mv2::scene::CombineOp::Post);
        }
        // placeRecord writes this only for scaled records, so a leftover value would pass to the
        // next unscaled one.
        entry.scalePercent = 0;
        entry.visible = 1;
        --attachedCount;
        ++taken;
    }
    return taken;
}

// Clones already get the pipeline in makeInstance; this pass also reaches the entries that
// loadModel filled.
void MV2DynaTree::ApplyShaderPipeline() {
    for (TreeInstance& entry : instances)
        if (entry.atomic) EIShaderPipeline::ApplyToAtomic(entry.atomic.get());
}

// Spreads the work over ten calls: with `frameSlice` at 3, entries 3, 13, 23 and so on are
// handled. A billboard just attached may therefore wait several calls for its first turn.
void MV2DynaTree::UpdateBillboards() {
    if (!isBillboard) return;
    const mv2::gpu::Camera* camera = billboardCamera ? billboardCamera : deviceRenderCamera();
    const V3d eye = camera && camera->frame() ? camera->frame()->ltm().pos : V3d{};
    for (std::size_t i = 0; i < instances.size(); ++i) {
        TreeInstance& entry = instances[i];
        if (!entry.owner || static_cast<int>(i % 10) != frameSlice) continue;
        if (isGrass) {
            // Grass 200 ft or more away is hidden and not turned; it is tested again when its
            // slice next comes round, ten calls later.
            entry.visible = mv2::scene::length(entry.frame->ltm().pos - eye) < kGrassDistance ? 1 : 0;
            if (!entry.visible) continue;
        }
        mv2::world::FrameLookAt(entry.frame.get(), eye, !isGrass, isGrass ? &entry.upVector : nullptr);
        if (entry.scalePercent != 0 && entry.scalePercent != 100) {
            const float s = static_cast<float>(entry.scalePercent) / 100.0f;
            const V3d position = entry.frame->matrix().pos;
            entry.frame->translate(-position, mv2::scene::CombineOp::Post);
            entry.frame->scale({s, s, s}, mv2::scene::CombineOp::Post);
            entry.frame->translate(position, mv2::scene::CombineOp::Post);
            entry.frame->updateObjects();
        }
    }
    frameSlice = (frameSlice + 1) % 10;
}

// Decides for the whole type at once. FollowedRider counts from 1, so 0 or less means nobody is
// followed and the grass is drawn.
bool MV2DynaTree::skippedForReverseRiding(int /*index*/) const {
    const _GameStruct* game = MV2Game::GetGameData();
    if (!isGrass || !game || game->CourseID != kTwoWayGrassCourse || game->FollowedRider <= 0) return false;
    const int rider = game->FollowedRider - 1;
    EIEngineServices* services = EIEngineServices::Get();
    const std::optional<float> lap = services ? services->RiderLapDistance(rider) : std::nullopt;
    if (!lap) return false;  // without that rider's model the grass is drawn
    const _CourseDataStruct* course = MV2Game::GetCourseData();
    const bool reverse = course && rider < static_cast<int>(course->ReverseDirection.size()) &&
                         course->ReverseDirection[static_cast<std::size_t>(rider)];
    // With a Length of 1000, a forward rider at 1200 has the grass skipped and at 800 has it
    // drawn; for a reverse rider it is the other way round. At exactly 1000 both see it.
    return reverse ? *lap < game->Length : *lap > game->Length;
}

void MV2DynaTree::RenderInstances(mv2::scene::Clump* sector, mv2::scene::RGBA colour, mv2::gpu::Camera* camera,
                                  std::vector<mv2::scene::Atomic*>* drawn) {
    mv2::gpu::Device* device = CurrentGpuDevice();
    if (!device) return;
    mv2::gpu::Renderer& renderer = device->renderer();
    renderer.states.depthBias = mv2::world::RawDepthBias(8);
    // The high threshold is for opaque drawing only: at a colour alpha of 100 every pixel would
    // fall below 150 and the fading copies would vanish.
    if (colour.alpha == 255) renderer.states.alphaTestReference = 150;
    const bool white = colour.red == 255 && colour.green == 255 && colour.blue == 255 && colour.alpha == 255;
    const bool skipForRiding = skippedForReverseRiding(0);
    for (TreeInstance& entry : instances) {
        if (!entry.owner || (sector && entry.owner != sector) || !entry.atomic) continue;
        if (camera) {
            // One sector's copies are tested with their exact world spheres; the pass over all
            // sectors uses the frame position with the type's common radius.
            const mv2::scene::Sphere sphere = sector
                                                  ? entry.atomic->worldBoundingSphere()
                                                  : mv2::scene::Sphere{entry.frame->ltm().pos, boundingSphere.radius};
            if (camera->frustumTestSphere(sphere) == mv2::gpu::FrustumTest::Outside) continue;
            // The flag from the grass distance test counts only when both a camera and a sector
            // are given.
            if (sector && !entry.visible) continue;
        }
        if (skipForRiding) continue;
        if (sector && !white && entry.atomic->geometry()) tint(*entry.atomic->geometry(), colour);
        drawAtomic(*entry.atomic, renderer);
        // With a sector, copies fainter than half alpha are drawn but not listed. The listed
        // pointers belong to the pool and last only as long as their entries.
        if (drawn && (!sector || colour.alpha >= 128)) drawn->push_back(entry.atomic.get());
    }
    // Both states belong to the shared renderer, so they return to 0 for whatever is drawn next.
    renderer.states.alphaTestReference = 0;
    renderer.states.depthBias = 0;
}
