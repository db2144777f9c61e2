#pragma once

#include "platform/scene/atomic.h"
#include "platform/scene/clump.h"
#include "platform/scene/color.h"
#include "platform/scene/texture.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace mv2::gpu {
class Camera;
}

// One pooled copy of a tree type: an atomic with its own frame, placed relative to the
// sector that borrowed it.
struct TreeInstance {
    std::unique_ptr<mv2::scene::Frame> frame;
    std::unique_ptr<mv2::scene::Atomic> atomic;
    mv2::scene::V3d position{0, 0, 0};   // relative to the owning sector's clump
    mv2::scene::V3d upVector{0, 0, 0};   // the stored up direction (grass)
    int scalePercent = 0;                // 0 or 100: unscaled
    int variant = 0;                     // 1-based texture variant, 0 without variants
    mv2::scene::Clump* owner = nullptr;  // the sector that borrowed it
    int visible = 1;                     // cleared by the grass distance test
};

// One tree or grass model type of a course: the model loaded once (once per texture
// variant), a pool of copies sharing its geometry, lent to the sectors near enough to be
// shown and taken back as they go, flat billboards turned toward the camera, and the
// attached copies drawn in the course render. The course world keeps up to 50 types.
// User-interface thread only; distances in feet.
class MV2DynaTree {
public:
    static constexpr int kPoolBlock = 8000;        // the most copies of a tree type
    static constexpr int kGrassPoolBlock = 32000;  // ... of a grass type
    static constexpr int kCutCount = 3000;         // a crowd of solid trees is cut to this
    static constexpr int kMaxVariants = 10;
    static constexpr float kGrassDistance = 200;

    // Makes a type and initialises it; null when its model does not load. Course
    // loading passes the default count 20 and the folder ".\Props\".
    static std::unique_ptr<MV2DynaTree> Create(int typeNumber, int defaultCount, bool grass, const char* modelName,
                                               const char* folder, int ignored);
    MV2DynaTree(int typeNumber, int defaultCount, bool grass);
    virtual ~MV2DynaTree();
    MV2DynaTree(const MV2DynaTree&) = delete;
    MV2DynaTree& operator=(const MV2DynaTree&) = delete;

    bool Initialize(const char* modelName, const char* folder, int ignored);
    // `instanceCount` from the course's TreeCount.ini (0 when it has no such key).
    void ReadTreeCount();
    // Makes the copy at `index` (a clone of its group's first copy); -1 grows the pool
    // first, by one copy, or by one at the end of every variant group.
    void CreateInstance(int index, int group);
    // Lends copies to a sector for its records from `start` up to `wanted`; the index
    // after the last record placed plus the copies the sector held already.
    int AttachInstances(mv2::scene::Clump* sector, int wanted, int start, const mv2::scene::V3d* positions,
                        const mv2::scene::V3d* upVectors, const int* scalePercents, const int* variantNumbers);
    // Takes back every copy the sector holds; how many.
    int DetachInstances(mv2::scene::Clump* sector);
    // Gives every copy the shader pipeline, when it exists.
    void ApplyShaderPipeline();
    // Turns a tenth of the billboards toward the render camera (and culls grass by distance).
    void UpdateBillboards();
    // Draws the sector's copies (every attached copy without a sector) tinted by
    // `colour`, culled by the camera, and lists what it drew in `drawn`.
    void RenderInstances(mv2::scene::Clump* sector, mv2::scene::RGBA colour, mv2::gpu::Camera* camera,
                         std::vector<mv2::scene::Atomic*>* drawn);

    int instanceCount = 0;
    bool isBillboard = false;
    int frameSlice = 0;
    std::string name;
    int attachedCount = 0;
    int mostAttached = 0;
    mv2::scene::Sphere boundingSphere;
    int typeNumber = 0;
    std::string countKey;
    int variantCount = 0;
    int instancesPerVariant = 0;
    std::vector<TreeInstance> instances;
    bool isGrass = false;

    // The render camera the billboards turn to (the device's, unless a test sets one).
    mv2::gpu::Camera* billboardCamera = nullptr;

private:
    int poolLimit() const { return isGrass ? kGrassPoolBlock : kPoolBlock; }
    // Loads the model for variant group `group` into entry `index`; false when it does not load.
    bool loadModel(int index, int group);
    // Prepares the atomic on the device inside the render camera's update, when the
    // global settings ask for it.
    void instanceOnDevice(mv2::scene::Atomic& atomic);
    void findVariants(const mv2::scene::Atomic& first);
    void growToMultipleOfVariants();
    TreeInstance makeInstance(int group);
    void placeRecord(TreeInstance& entry, mv2::scene::Clump* sector, int record, const mv2::scene::V3d* positions,
                     const mv2::scene::V3d* upVectors, const int* scalePercents);
    int groupStart(int group) const { return group * instancesPerVariant; }
    bool skippedForReverseRiding(int index) const;

    std::string path_;
    std::string textureFolder_;
    std::vector<mv2::scene::TexturePtr> variantTextures_;
    std::minstd_rand random_;
};
