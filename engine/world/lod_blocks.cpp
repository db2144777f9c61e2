#include "engine/world/lod_blocks.h"

#include "engine/world/device_log.h"
#include "platform/scene/texture.h"

#include <algorithm>

namespace mv2::world {

namespace {

using scene::Atomic;

constexpr const char* kBadAtomic = "EngineImplementation::DffLODBlocksLoad() Atomic is BAD!";
constexpr const char* kInstanceFailed0 = "RpAtomicInstance() in EI::DffLODBlocksLoad() failed on pAtomic0!";
constexpr const char* kInstanceFailed1 = "RpAtomicInstance() in EI::DffLODBlocksLoad() failed on pAtomic1!";
constexpr int kLoaded = 2;

// The stream of block atomics, read at the offsets the table gives. Offsets mostly
// grow, so the open stream skips forward and is opened again only to go back.
class BlockStream {
public:
    explicit BlockStream(std::string path) : path_(std::move(path)) { reopen(); }
    bool isOpen() const { return stream_ != nullptr; }

    // The stand-alone atomic whose chunk the entry names; null when the entry is not
    // an atomic's or what stands there is not a whole one with its geometry.
    std::unique_ptr<Atomic> atomicAt(const scene::TocEntry& entry) {
        if (entry.type != scene::chunk_id::Atomic || !seek(entry.offset)) return nullptr;
        auto record = scene::readAtomicChunk(*stream_);
        if (!record || record->geometryIndex != scene::kInlineGeometry || !record->atomic->geometry()) return nullptr;
        return std::move(record->atomic);
    }

private:
    void reopen() { stream_ = scene::openFileStream(path_, scene::FileMode::Read); }
    bool seek(std::uint64_t offset) {
        if (!stream_ || stream_->position() > offset) reopen();
        return stream_ && stream_->skip(offset - stream_->position());
    }

    std::string path_;
    std::unique_ptr<scene::Stream> stream_;
};

bool castsShadow(const Atomic& atomic) {
    const auto& materials = atomic.geometry()->materials;
    return std::any_of(materials.begin(), materials.end(), [](const scene::MaterialPtr& m) {
        return m && m->texture && m->texture->name().find("hadow") != std::string::npos;
    });
}

scene::TexturePtr mipmappedTexture(const char* name) {
    auto texture = scene::readTexture(name);
    if (texture) texture->setFilter(scene::FilterMode::LinearMipLinear);
    return texture;
}

// Ice materials of the level-1 atomics shine with a normal map and an overhead light.
void applyIceEffects(Atomic& atomic) {
    for (const scene::MaterialPtr& material : atomic.geometry()->materials) {
        if (!material || !material->texture) continue;
        const std::string& name = material->texture->name();
        if (name != "White_Ice" && name != "Blue_Ice") continue;
        material->effects |= scene::material_effect::NormalMap;
        atomic.materialEffects = true;
        material->normalMap = mipmappedTexture("Ice_02_n");
        material->normalEnvMap = mipmappedTexture("OverHead_Light_Reflection");
    }
}

// One block being filled: its node and, from its first atomic on, its clump.
struct Block {
    EISectorNode& node;
    std::shared_ptr<scene::Clump>& clump;
    const LodBlockOptions& options;
    bool instance;

    // Instanced here, the atomic needs no copy: a copy would share the geometry the
    // GPU was given anyway. It hangs on the block clump's frame, at the node.
    void add(std::unique_ptr<Atomic> atomic, const char* instanceFailure) {
        if (instance) options.instancer.instance(*atomic, instanceFailure);
        atomic->materialEffects = true;
        if (atomic->lightmap) atomic->lightmap->setFilter(scene::FilterMode::Linear);
        if (!clump) {
            clump = scene::Clump::create();
            clump->setFrame(scene::Frame::create());
            clump->frame()->matrix().pos = node.position;
        }
        atomic->setFrame(clump->frame());
        clump->addAtomic(std::move(atomic));
        clump->frame()->updateObjects();
    }
};

bool loadTest(const EISectorNode& node, int levelLimit, const V3d* point, float loadDistance) {
    if (levelLimit > 0 && node.level > levelLimit) return false;
    if (!point) return true;
    const float d = std::max(0.0f, length(node.position - *point) - node.bounds.radius);
    return loadDistance > d;
}

}  // namespace

bool DffLODBlocksLoad(const scene::Toc& toc, const std::string& streamPath, int blockCount,
                      std::span<const std::int32_t> present, std::span<const std::int32_t> counts0,
                      std::span<std::int32_t> counts1, std::span<std::shared_ptr<scene::Clump>> clumps,
                      const SectorTree* tree, int levelLimit, bool noInstancing, const V3d* point, float loadDistance,
                      int progressTarget, LoadingProgress& progress, const LodBlockOptions& options) {
    const int n = toc.numEntries();
    int e = toc.findEntry(scene::chunk_id::Atomic);
    if (e < 0) return false;
    BlockStream stream(streamPath);
    if (!stream.isOpen()) return false;
    const auto& entries = toc.entries();

    // The arrays may be shorter than the count claims; nothing past them is touched.
    const std::size_t blocks = std::min({static_cast<std::size_t>(std::max(blockCount, 0)), present.size(),
                                         counts0.size(), counts1.size(), clumps.size()});
    const long long span = progressTarget - progress.reached;
    long long reported = 0;
    int walked = 0;
    for (std::size_t j = 0; j < blocks && e < n; ++j) {
        if (!present[j]) continue;
        ++walked;
        reported = (e + 1) * span / n;
        if (progress.show) progress.show(progress.reached + static_cast<int>(reported), "");

        const int level0 = std::max(counts0[j], 0);
        EISectorNode* node = GetSectorNode(tree, static_cast<std::int64_t>(j) + 1);
        if (!node || !loadTest(*node, levelLimit, point, loadDistance)) {
            e += level0 + std::max(counts1[j], 0);
            continue;
        }

        Block block{*node, clumps[j], options, !noInstancing};
        bool first = true;
        for (int i = 0; i < level0 && e < n; ++i, ++e) {
            auto atomic = stream.atomicAt(entries[static_cast<std::size_t>(e)]);
            if (!atomic) {
                LogDeviceMessage(kBadAtomic);
                continue;
            }
            if (node->level > 0) continue;  // a merged node draws its children's atomics instead
            if (first) {
                node->firstEntry0 = e;
                first = false;
            }
            node->loadState = kLoaded;
            block.add(std::move(atomic), kInstanceFailed0);
        }

        first = true;
        const bool dropShadows = options.noTreeShadows || options.shaderShadows;
        const int level1 = std::max(counts1[j], 0);
        for (int i = 0; i < level1 && e < n; ++i, ++e) {
            auto atomic = stream.atomicAt(entries[static_cast<std::size_t>(e)]);
            if (!atomic) {
                LogDeviceMessage(kBadAtomic);
                continue;
            }
            if (dropShadows && castsShadow(*atomic)) {
                --counts1[j];
                continue;
            }
            if (first) {
                node->firstEntry1 = e;
                first = false;
            }
            node->loadState = kLoaded;
            if (options.noTreeShadows)
                atomic->pipeline = scene::atomic_pipeline::Default;
            else
                applyIceEffects(*atomic);
            block.add(std::move(atomic), kInstanceFailed1);
        }
    }
    progress.reached += static_cast<int>(reported);
    return walked > 0;
}

}  // namespace mv2::world
