#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/physics/terrain_mesh.h"

namespace mv2::physics {

// The course's collision cache: Bullet's own serialisation of the terrain mesh and
// its tree, followed by a 16-byte trailer of ours ("MV2CRC32", the length of the
// Bullet data and its CRC-32, little-endian) so that a cut or damaged file is
// refused before Bullet parses it.

// Writes the cache through a temporary file, so a crash never leaves half a cache
// under the real name. False (with the reason) when it cannot be written.
bool writeTerrainCache(const TerrainMesh& mesh, const std::filesystem::path& file, std::string* problem);

// The mesh of a cache file, or null (with the reason) when the file is missing,
// cut, damaged or not a terrain mesh.
std::shared_ptr<TerrainMesh> readTerrainCache(const std::filesystem::path& file, std::string* problem);

struct CourseCollision {
    std::shared_ptr<TerrainMesh> mesh;  // null when the course has no triangle
    bool fromCache = false;
    bool cacheWritten = false;
    std::string problem;  // why the cache was not used or not written; empty when all went well
};

// The course's terrain mesh: from the cache when it reads and is not older than
// the course (`courseTime`, when known); otherwise built by `addTriangles` and
// written to the cache for the next ride.
CourseCollision loadCourseCollision(const std::filesystem::path& cacheFile,
                                    std::optional<std::filesystem::file_time_type> courseTime,
                                    const std::function<void(TerrainMesh::Builder&)>& addTriangles);

}  // namespace mv2::physics
