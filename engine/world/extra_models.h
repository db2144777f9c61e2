#pragma once

#include "platform/scene/stream.h"
#include "platform/scene/vector.h"

#include <string>
#include <vector>

namespace mv2::world {

// One record of a course's "extra.rw3": a model file named without folder and
// extension, and where it stands. The file's z axis runs the other way from the
// world's, so the model is placed at (x, y, -z).
struct ExtraModelRecord {
    std::string name;
    float x = 0, y = 0, z = 0;  // as the file holds them
    scene::V3d worldPosition() const { return {x, y, -z}; }
};

// Layout of a record: 51 bytes of name (ended by a zero byte within the field, or
// filling it), then x, y and z as little-endian floats.
constexpr std::size_t kExtraNameSize = 51;
constexpr std::size_t kExtraRecordSize = kExtraNameSize + 12;

// The records of the file, read until fewer than 51 bytes remain; a record that the
// file ends inside is left out. A record whose numbers are not finite is left out
// too (it would put a model nowhere), and the file goes on after it.
std::vector<ExtraModelRecord> ReadExtraModelRecords(scene::Stream& stream);

}  // namespace mv2::world
