#pragma once

// The check of a terrain cache's Bullet data before Bullet's file reader sees it.
// That reader trusts every length, count, index and pointer of a file, so only
// data of the shape this program's Bullet writes for a terrain mesh may reach it:
// the same header and type description (DNA) as our own serialiser writes, data
// chunks of the kinds a triangle mesh shape with its quantised tree is made of,
// each as long as its element count says, every pointer in them naming a chunk of
// the right kind with room for the count that goes with it, every triangle's
// indices naming vertices of its part, and the tree's node and subtree ranges
// inside its nodes. Private to the physics layer.

#include <span>
#include <string>

namespace mv2::physics::detail {

// True when Bullet may parse the bytes; else false with the reason.
bool bulletMeshDataIsSound(std::span<const unsigned char> bytes, std::string* problem);

}  // namespace mv2::physics::detail
