// The course collision cache (Bullet's serialisation of the terrain mesh behind our
// length and checksum trailer). The first byte chooses how the rest is read: with
// bit 0 clear it is the cache file as it is, so the trailer's checks are fuzzed;
// with bit 0 set it is the Bullet data, which the target puts behind the trailer the
// writer would give it (magic, length, CRC-32), so that what the trailer guards,
// Bullet's parser and the mesh checks after it, is fuzzed too.
#include "platform/physics/terrain_cache.h"
#include "fuzz/fuzz_target.h"

#include <fstream>
#include <iterator>

#include <zlib.h>

namespace {

using mv2::fuzz::Bytes;

constexpr char kTrailerMagic[8] = {'M', 'V', '2', 'C', 'R', 'C', '3', '2'};

void putU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes withTrailer(const std::uint8_t* data, std::size_t size) {
    Bytes file(data, data + size);
    file.insert(file.end(), kTrailerMagic, kTrailerMagic + sizeof kTrailerMagic);
    putU32(file, static_cast<std::uint32_t>(size));
    putU32(file, static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size))));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Bytes file = data[0] & 1 ? withTrailer(data + 1, size - 1) : Bytes(data + 1, data + size);
    const std::string path = mv2::fuzz::writeScratchFile("course.col", file);
    std::string problem;
    mv2::physics::readTerrainCache(path, &problem);
    return 0;
}

std::vector<Bytes> mv2::fuzz::seeds() {
    using namespace mv2::physics;
    TerrainMesh::Builder builder;
    builder.addTriangle({0, 0, 0}, {10, 0, 0}, {0, 0, 10});
    builder.addTriangle({10, 0, 0}, {10, 1, 10}, {0, 0, 10});
    const auto mesh = builder.build();
    const std::string path = scratchFolder() + "/seed.col";
    std::string problem;
    if (!mesh || !writeTerrainCache(*mesh, path, &problem)) return {};
    std::ifstream in(path, std::ios::binary);
    const Bytes cache{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Bytes asItIs{0};
    asItIs.insert(asItIs.end(), cache.begin(), cache.end());
    // The Bullet data alone: the cache without its 16-byte trailer.
    Bytes bulletData{1};
    bulletData.insert(bulletData.end(), cache.begin(), cache.end() - 16);
    return {asItIs, bulletData};
}
