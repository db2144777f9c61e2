#include "engine/riders/pedestrian.h"

#include "engine/core/mv2_game.h"
#include "engine/riders/rider_random.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/scene_object.h"
#include "platform/gpu/device.h"
#include "platform/gpu/renderer.h"
#include "platform/scene/texture.h"

#include <strings.h>
#include <algorithm>
#include <functional>

namespace {

constexpr int kLanes = 5;
constexpr float kLaneStep = -1.25f;                         // ft of side offset per lane beyond the first
constexpr int kAlphaReference = 100;                        // hair and clothes are cut out by alpha
constexpr const char* kTwoVariantTexture = "Ped_Female_A";  // this one has only the variants A and B

// The model file with its last three characters replaced.
std::string besideModel(const std::string& file, const char* extension) {
    return file.size() >= 3 ? file.substr(0, file.size() - 3) + extension : file;
}

std::string withoutFolder(const std::string& file) {
    const auto slash = file.find_last_of("/\\");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The frame of the model that carries its animation hierarchy, depth first.
mv2::scene::Frame* hierarchyFrame(mv2::scene::Clump& clump) {
    mv2::scene::Frame* found = nullptr;
    if (clump.frame())
        mv2::scene::forEachFrameDepthFirst(*clump.frame(), [&](mv2::scene::Frame& frame) {
            if (!found && frame.hierarchy()) found = &frame;
        });
    return found;
}

void forEachTexturedMaterial(mv2::scene::Clump& clump, const std::function<void(mv2::scene::Material&)>& visit) {
    for (const auto& atomic : clump.atomics()) {
        if (!atomic->geometry()) continue;
        for (const auto& material : atomic->geometry()->materials)
            if (material && material->texture) visit(*material);
    }
}

}  // namespace

float EIPedestrian::SideOffsetOfLane(int walkerLane) {
    return kLaneStep * static_cast<float>(std::clamp(walkerLane, 1, kLanes) - 1);
}

EIPedestrian::EIPedestrian(EngineImplementation* device, const std::string& modelFile, mv2::scene::World* dropWorld,
                           const std::string& textureFolder, EIPath* onPath, bool fixedWheels)
    : EIVehicle(device, modelFile, dropWorld, textureFolder, onPath, fixedWheels), modelName(withoutFolder(modelFile)) {
    acceleration = brakingRate = baseAcceleration = targetSpeed = kWalkAcceleration;
    accelerating = true;
    mv2::riders::RiderRandom& random = mv2::riders::RiderRandom::Get();
    lane = 1 + random.Below(kLanes);
    targetSideOffset = sideOffset = SideOffsetOfLane(lane);
    reversed = (random.Next() & 1) != 0;
    if (!model) return;
    LoadWalkAnimation(modelFile);
    sceneObject =
        std::make_unique<EISceneObject>(MV2Game::GetGameData(), engine, model.get(), walkAnimation, hierarchy, true);
    sceneObject->SetCollisionRadius(kCollisionRadius);
    sceneObject->SetCollisionHeight(kCollisionHeight);
    ChooseTextureVariant(textureFolder);
}

EIPedestrian::~EIPedestrian() {
    sceneObject.reset();
    walkAnimation.reset();
}

std::unique_ptr<EIPedestrian> EIPedestrian::Create(EngineImplementation* engine, const std::string& modelFile,
                                                   mv2::scene::World* world, const std::string& textureFolder,
                                                   EIPath* path, bool wheelsFixed) {
    std::unique_ptr<EIPedestrian> walker(new EIPedestrian(engine, modelFile, world, textureFolder, path, wheelsFixed));
    if (!walker->constructed) return nullptr;
    return walker;
}

// The walk cycle from the ".anm" beside the model, bound to the model's skeleton at
// a random phase, so that walkers do not step in time.
void EIPedestrian::LoadWalkAnimation(const std::string& modelFile) {
    auto clip = mv2::scene::AnimClip::readFile(besideModel(modelFile, "anm"));
    if (!clip) return;
    mv2::scene::Frame* root = hierarchyFrame(*model);
    if (!root) return;
    auto skeleton = root->hierarchy();
    // A clip made for another skeleton leaves the walker unanimated.
    if (!skeleton->setCurrentAnim(clip)) return;
    skeleton->setCurrentTime(0);
    for (const auto& atomic : model->atomics())
        if (atomic->geometry() && atomic->geometry()->skin) atomic->hierarchy = skeleton;
    skeleton->attach(*root);
    skeleton->setCurrentAnim(clip);
    skeleton->setCurrentTime(static_cast<float>(mv2::riders::RiderRandom::Get().Below(100)) * clip->duration() * 0.01f);
    skeleton->updateMatrices();
    walkAnimation = std::move(clip);
    hierarchy = std::move(skeleton);
}

// Walkers of one model differ by their texture: the last letter of the first
// texture's name becomes A, B or C ("Ped_Female_A" has only A and B), and every
// texture of the model is filtered trilinearly.
void EIPedestrian::ChooseTextureVariant(const std::string& textureFolder) {
    std::string name;
    forEachTexturedMaterial(*model, [&](mv2::scene::Material& material) {
        if (name.empty()) name = material.texture->name();
    });
    if (!name.empty()) {
        const int variants = strcasecmp(name.c_str(), kTwoVariantTexture) == 0 ? 2 : 3;
        name.back() = static_cast<char>('A' + mv2::riders::RiderRandom::Get().Below(variants));
        const std::string savedPath = mv2::scene::imagePath();
        if (!textureFolder.empty()) mv2::scene::setImagePath(textureFolder);
        const mv2::scene::TexturePtr variant = mv2::scene::readTexture(name);
        mv2::scene::setImagePath(savedPath);
        // A variant that does not read leaves the model its own texture.
        if (variant)
            forEachTexturedMaterial(*model, [&](mv2::scene::Material& material) {
                if (material.texture->name() != name) material.texture = variant;
            });
    }
    forEachTexturedMaterial(*model, [](mv2::scene::Material& material) {
        material.texture->setFilter(mv2::scene::FilterMode::LinearMipLinear);
    });
}

bool EIPedestrian::PlaceAtDistance(float distance) {
    if (!path) return false;
    if (!mv2::world::PositionFrameOnSpline(ModelFrame(), path->spline, path->length, distance, 0, reversed, false))
        return false;
    pathDistance = distance;
    const bool grounded = DropToGround(nullptr);
    sideOffset = targetSideOffset;
    return grounded;
}

void EIPedestrian::Update(float dt, mv2::scene::World* dropWorld, mv2::scene::V3d cameraPosition) {
    if (!active) return;
    if (hierarchy) {
        if (speed != 0) {
            hierarchy->addAnimTime(dt);
        } else {
            hierarchy->setCurrentTime(kStandingPose);
        }
        hierarchy->updateMatrices();
    }
    EIVehicle::Update(dt, dropWorld, cameraPosition);
    KeepSideOffset(dt);
}

// On a path of several lanes the walker keeps to its side, walking either way: the
// offset is measured to the right of the path's own direction.
void EIPedestrian::KeepSideOffset(float dt) {
    if (!path || path->lanes <= 1) return;
    laneChangeClock += dt;
    if (laneChangeClock > laneChangePeriod) {
        lane = lane >= path->lanes ? 1 : lane + 1;
        laneChangeClock = 0;
    }
    if (sideOffset > targetSideOffset) sideOffset = std::max(targetSideOffset, sideOffset - sideStepSpeed * dt);
    if (sideOffset != 0 && placedThisMove_) ShiftSideways(reversed ? sideOffset : -sideOffset);
}

bool EIPedestrian::IsHitByLines(std::span<const mv2::scene::Line> lines) {
    if (!sceneObject) return false;
    for (const mv2::scene::Line& line : lines)
        if (sceneObject->HitsLine(line)) return true;
    return false;
}

void EIPedestrian::Render(mv2::scene::World* /*world*/) {
    mv2::gpu::Device* device = engine ? engine->d3dDevice : nullptr;
    if (!device || !model) return;
    mv2::gpu::Renderer& renderer = device->renderer();
    renderer.states.alphaTestReference = kAlphaReference;
    renderer.states.cull = mv2::gpu::CullMode::None;
    renderer.renderClump(*model);
    renderer.states.cull = mv2::gpu::CullMode::Back;
    renderer.states.alphaTestReference = 0;
}

int StopPedestriansHitByLines(std::span<EIPedestrian* const> pedestrians, std::span<const mv2::scene::Line> lines) {
    if (lines.empty()) return -1;
    int lastHit = -1;
    for (std::size_t i = 0; i < pedestrians.size(); ++i) {
        EIPedestrian* walker = pedestrians[i];
        if (!walker) continue;
        if (walker->IsHitByLines(lines)) {
            walker->brakingRate = EIPedestrian::kHitBrakingRate;
            walker->accelerating = false;
            walker->braking = true;
            lastHit = static_cast<int>(i);
        } else if (!walker->accelerating) {
            walker->braking = false;
            walker->accelerating = true;
        }
    }
    return lastHit;
}
