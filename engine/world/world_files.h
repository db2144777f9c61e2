#pragma once

#include "engine/core/game_struct.h"
#include "engine/world/clump_instancing.h"
#include "platform/scene/clump.h"
#include "platform/scene/stream.h"
#include "platform/scene/world.h"

#include <memory>
#include <string>

namespace mv2::world {

// The rendering device's loaders of course files: worlds with the extra models
// placed beside them, and models. Missing or unreadable files give null (or 0 models)
// without a log line; the course loader logs its own, and `refusal`, where given,
// says where and why a file was refused.

// Reads the world of a BSP file. A texture folder that is not empty becomes the image
// path first. With game settings that hold no extra models yet, the models that
// "extra.rw3" in the world file's folder lists are loaded and placed in this world
// (LoadExtraClumps), and their count becomes the settings' ExtraClumpCount; later
// loads with the same settings leave them alone.
std::unique_ptr<scene::World> LoadWorld(const std::string& path, const std::string& textureFolder,
                                        _GameStruct* settings, scene::StreamRefusal* refusal = nullptr);

// Places the models that an "extra.rw3" lists: each record's model is read from
// `folder` + its name + ".DFF", moved to the record's place and added to the world.
// The settings get one slot per record (nothing when the file has none or does not
// open), filled in order by the models that joined the world. Returns how many did.
int LoadExtraClumps(scene::World& world, _GameStruct& settings, const std::string& extraPath,
                    const std::string& folder);

// Reads the clump of a DFF file (a texture folder that is not empty becomes the image
// path first); with `instanced`, returns its instanced copy instead (InstanceClump).
std::unique_ptr<scene::Clump> LoadDFF(const std::string& path, const std::string& textureFolder, bool instanced,
                                      const AtomicInstancer& instancer = {}, scene::StreamRefusal* refusal = nullptr);

// The folder part of a path, up to and including its last "\" or "/"; empty when it
// has none (the current folder).
std::string FolderOfPath(const std::string& path);

}  // namespace mv2::world
