/*
 * Loads worlds and models from disk and, with a world, the extra models listed in a file beside
 * it. LoadWorld reads the world, then has LoadExtraClumps place the models of the records and keep
 * them in the settings. LoadDFF shares the same model reader and can pass its result on to
 * InstanceClump. A failed world or model read comes back as null.
 */
#include "engine/world/world_files.h"

#include "engine/world/extra_models.h"
#include "platform/scene/texture.h"

namespace mv2::world {

namespace {

constexpr const char* kExtraFileName = "extra.rw3";
constexpr const char* kModelExtension = ".DFF";

void useTextureFolder(const std::string& folder) {
    // An empty folder leaves the image path as it was.
    if (!folder.empty()) scene::setImagePath(folder);
}

std::unique_ptr<scene::Clump> readClump(const std::string& path, scene::StreamRefusal* refusal) {
    return scene::readFileWith(
        path, [](scene::Stream& stream) { return scene::Clump::streamRead(stream); }, refusal);
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::unique_ptr<scene::World> LoadWorld(const std::string& path, const std::string& textureFolder,
                                        _GameStruct* settings, scene::StreamRefusal* refusal) {
    useTextureFolder(textureFolder);
    auto world = scene::World::readFile(path, refusal);
    if (!world || !settings) return world;
    // A filled list marks the extras as loaded. It counts as filled even when every slot is null,
    // so missing models are not tried again; with no records it stays empty and the next load
    // reads the file again.
    if (settings->ExtraClumps.empty()) {
        const std::string folder = FolderOfPath(path);
        settings->ExtraClumpCount = LoadExtraClumps(*world, *settings, folder + kExtraFileName, folder);
    }
    return world;
}

int LoadExtraClumps(scene::World& world, _GameStruct& settings, const std::string& extraPath,
                    const std::string& folder) {
    const auto stream = scene::openFileStream(extraPath, scene::FileMode::Read);
    if (!stream) return 0;
    const std::vector<ExtraModelRecord> records = ReadExtraModelRecords(*stream);
    if (records.empty()) return 0;

    settings.ExtraClumps.assign(records.size(), nullptr);
    int placed = 0;
    for (const ExtraModelRecord& record : records) {
        std::shared_ptr<scene::Clump> clump = readClump(folder + record.name + kModelExtension, nullptr);
        if (!clump || !clump->frame()) continue;
        clump->frame()->translate(record.worldPosition(), scene::CombineOp::Post);
        world.addClump(*clump);
        // The slot advances only for a placed model, so a skipped record leaves no gap and the
        // unused nulls collect at the end.
        settings.ExtraClumps[static_cast<std::size_t>(placed++)] = std::move(clump);
    }
    return placed;
}

std::unique_ptr<scene::Clump> LoadDFF(const std::string& path, const std::string& textureFolder, bool instanced,
                                      const AtomicInstancer& instancer, scene::StreamRefusal* refusal) {
    useTextureFolder(textureFolder);
    auto clump = readClump(path, refusal);
    if (!clump || !instanced) return clump;
    return InstanceClump(std::move(clump), instancer);
}

}  // namespace mv2::world
