#pragma once

#include "platform/scene/bounds.h"
#include "platform/scene/geometry.h"

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace mv2::scene {

// Up to four boxes side by side, axis by axis, so that a query can test them at once.
struct BoxQuad {
    alignas(16) float inf[3][4] = {};  // [axis][box]
    alignas(16) float sup[3][4] = {};

    BBox box(int k) const { return {{inf[0][k], inf[1][k], inf[2][k]}, {sup[0][k], sup[1][k], sup[2][k]}}; }
    void set(int k, const BBox& b);
};

// A bounding-volume tree over a triangle list, so that a query visits the few
// triangles near it instead of all of a sector's. Built once; the vertices and
// triangles must not change afterwards.
//
// The tree is made by halving the triangles at the median of their centres along
// the widest spread, down to leaves of four; each node then takes up to four
// descendants as children (the biggest inner ones are opened first), so a walk
// tests four boxes side by side where it would test two.
class TriangleBvh {
public:
    void build(std::span<const V3d> vertices, std::span<const Triangle> triangles);
    bool empty() const { return nodes_.empty(); }

    // Visits the triangles in every leaf whose box passes `enter`, in a fixed order:
    // that of a depth-first walk of the halving, first half first. A leaf is visited
    // when its own box passes (and so every box around it, which holds it).
    // `enter` takes a BBox and answers whether it passes, or takes a BoxQuad and the
    // number of boxes in use and answers a mask of those that pass (bit k for box
    // k). `visit(int triangle)` returns false to end the walk; the result is false
    // then. Nothing is allocated: the walk keeps its way back on a stack of its own.
    template <typename Enter, typename Visit>
    bool walk(Enter&& enter, Visit&& visit) const;

private:
    struct Node {
        BoxQuad boxes;
        int child[4] = {};              // a node's index, or a leaf's first entry in order_
        std::uint8_t leafSize[4] = {};  // 0 for a node, else the leaf's number of triangles
        int count = 0;                  // children in use
    };
    struct Halving;
    // A tree of up to 2^31 triangles is at most 31 halvings deep, and a walk adds at
    // most three entries to its stack for each level it goes down. An entry is a
    // node's index, or ~(4 * node + k) for the node's child k, a leaf.
    static constexpr int kStackSize = 128;

    int collapse(const Halving& halving, int half);

    std::vector<Node> nodes_;
    std::vector<int> order_;
};

template <typename Enter, typename Visit>
bool TriangleBvh::walk(Enter&& enter, Visit&& visit) const {
    if (nodes_.empty()) return true;
    int stack[kStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const int ref = stack[--top];
        if (ref < 0) {
            const Node& parent = nodes_[~ref >> 2];
            const int first = parent.child[~ref & 3], end = first + parent.leafSize[~ref & 3];
            for (int i = first; i < end; ++i)
                if (!visit(order_[i])) return false;
            continue;
        }
        const Node& node = nodes_[ref];
        unsigned mask = 0;
        if constexpr (std::is_invocable_v<Enter&, const BoxQuad&, int>) {
            mask = enter(node.boxes, node.count);
        } else {
            for (int k = 0; k < node.count; ++k)
                if (enter(node.boxes.box(k))) mask |= 1u << k;
        }
        for (int k = node.count - 1; k >= 0; --k)
            if (mask & (1u << k)) stack[top++] = node.leafSize[k] ? ~(4 * ref + k) : node.child[k];
    }
    return true;
}

}  // namespace mv2::scene
