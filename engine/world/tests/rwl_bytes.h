#pragma once

// Builds ".rwl" files byte by byte, as the format lays them out, independently of
// any writer of ours: node records depth first, then the link section.

#include "platform/scene/vector.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace mv2::world::testing {

struct RwlBytes {
    std::vector<std::uint8_t> bytes;

    RwlBytes& u8(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    RwlBytes& u16(std::uint32_t v) { return u8(v & 0xFF).u8(v >> 8); }
    RwlBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    RwlBytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    RwlBytes& v3(scene::V3d v) { return f32(v.x).f32(v.y).f32(v.z); }

    // A node record: 51 bytes, its children's records to follow.
    RwlBytes& node(std::uint16_t level, std::uint32_t id, std::uint32_t children, scene::V3d position = {},
                   scene::V3d second = {}, scene::V3d third = {}, std::uint32_t d = 0, std::uint32_t e = 0) {
        return u16(level).u32(id).v3(position).v3(second).v3(third).u32(d).u32(e).u8(children);
    }
    // A leaf with no children.
    RwlBytes& leaf(std::uint32_t id, scene::V3d position = {}) { return node(0, id, 0, position); }
    RwlBytes& linkCount(std::uint32_t count) { return u32(count); }
    // A link record: three ids and n, then 3n entries of (a, b, c, d) = (i, 100 + i, 1000 + i, 2000 + i).
    RwlBytes& link(std::uint32_t first, std::uint32_t second, std::uint32_t third, std::uint16_t n) {
        u32(first).u32(second).u32(third).u16(n);
        for (std::uint32_t i = 0; i < 3u * n; ++i) u8(i).u16(100 + i).u32(1000 + i).u32(2000 + i);
        return *this;
    }
};

}  // namespace mv2::world::testing
