/*
 * Keeps a built terrain mesh on disk, so a later load can skip gathering the triangles and
 * building the tree. loadCourseCollision drives it: it tries readTerrainCache first and, when that
 * is refused, builds from the caller's triangles and hands the mesh to writeTerrainCache. The
 * reader checks size, trailer and checksum in that order before TerrainMesh::deserialize sees the
 * data. Failures come back as false or null with a reason, and a mesh that was built is returned
 * even when it cannot be saved.
 */
#include "platform/physics/terrain_cache.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include <unistd.h>
#include <zlib.h>

namespace mv2::physics {

namespace fs = std::filesystem;

namespace {

constexpr char kTrailerMagic[8] = {'M', 'V', '2', 'C', 'R', 'C', '3', '2'};
// Eight bytes of magic, then the payload length at offset 8 and its CRC at offset 12; writer and
// reader both use these offsets.
constexpr std::size_t kTrailerSize = 16;
// A course of a few million triangles stays far below this; anything larger is not ours.
constexpr std::uintmax_t kMaxCacheBytes = std::uintmax_t(1) << 31;

// Lowest byte first whatever the machine's own order: 272 is stored as 16, 1, 0, 0.
void putU32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t getU32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(at[i]) << (8 * i);
    return v;
}

std::uint32_t crcOf(const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// Reports and yields false in one expression; readTerrainCache adds a comma and nullptr to turn
// that into its own null result.
bool fail(std::string* problem, std::string why) {
    if (problem) *problem = std::move(why);
    return false;
}

}  // namespace

bool writeTerrainCache(const TerrainMesh& mesh, const fs::path& file, std::string* problem) {
    std::vector<unsigned char> bytes = mesh.serialize();
    if (bytes.empty() || bytes.size() > kMaxCacheBytes) return fail(problem, "the mesh did not serialise");
    unsigned char trailer[kTrailerSize];
    std::memcpy(trailer, kTrailerMagic, sizeof kTrailerMagic);
    putU32(trailer + 8, static_cast<std::uint32_t>(bytes.size()));
    putU32(trailer + 12, crcOf(bytes.data(), bytes.size()));

    // A name of this process's own, so two engines loading one course never write
    // into each other's file.
    fs::path temporary = file;
    temporary += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return fail(problem, "cannot create " + temporary.string());
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.write(reinterpret_cast<const char*>(trailer), kTrailerSize);
        // Closing flushes the stream, so a full disk may show only here; a test made before it
        // could let a short file be renamed into place.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return fail(problem, "cannot write " + temporary.string());
        }
    }
    std::error_code ec;
    // The temporary file lies beside the real one, so the rename stays on one file system and
    // replaces an old cache in a single step.
    fs::rename(temporary, file, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return fail(problem, "cannot replace " + file.string());
    }
    return true;
}

std::shared_ptr<TerrainMesh> readTerrainCache(const fs::path& file, std::string* problem) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return fail(problem, "no cache"), nullptr;
    if (size < kTrailerSize || size > kMaxCacheBytes) return fail(problem, "cache has a bad size"), nullptr;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return fail(problem, "cache cannot be read"), nullptr;
    // The size test above guarantees at least 16 bytes, so neither this pointer nor the payload
    // length can run below zero.
    const unsigned char* trailer = bytes.data() + bytes.size() - kTrailerSize;
    const std::size_t payload = bytes.size() - kTrailerSize;
    if (std::memcmp(trailer, kTrailerMagic, sizeof kTrailerMagic) != 0 || getU32(trailer + 8) != payload)
        return fail(problem, "cache is cut or not ours"), nullptr;
    if (getU32(trailer + 12) != crcOf(bytes.data(), payload)) return fail(problem, "cache is damaged"), nullptr;
    std::string why;
    auto mesh = TerrainMesh::deserialize(std::span(bytes.data(), payload), &why);
    if (!mesh) fail(problem, "cache does not hold a terrain: " + why);
    return mesh;
}

CourseCollision loadCourseCollision(const fs::path& cacheFile, std::optional<fs::file_time_type> courseTime,
                                    const std::function<void(TerrainMesh::Builder&)>& addTriangles) {
    CourseCollision result;
    std::error_code ec;
    const fs::file_time_type cacheTime = fs::last_write_time(cacheFile, ec);
    if (ec) {
        result.problem = "no cache";
    } else if (courseTime && cacheTime < *courseTime) {
        // Equal times count as fresh, and without a course time the age is not tested at all.
        result.problem = "cache is older than the course";
    } else if ((result.mesh = readTerrainCache(cacheFile, &result.problem))) {
        result.fromCache = true;
        result.problem.clear();
        return result;
    }

    TerrainMesh::Builder builder;
    if (addTriangles) addTriangles(builder);
    result.mesh = builder.build();
    // With no triangle nothing is written, and `problem` still tells why the cache was not used.
    if (!result.mesh) return result;
    std::string writeProblem;
    result.cacheWritten = writeTerrainCache(*result.mesh, cacheFile, &writeProblem);
    // Both reasons are kept, as in "no cache; cannot create ...". After a successful write the
    // first one stays alone.
    if (!result.cacheWritten) result.problem += (result.problem.empty() ? "" : "; ") + writeProblem;
    return result;
}

}  // namespace mv2::physics
