#include "platform/scene/triangle_bvh.h"

#include <algorithm>

namespace mv2::scene {
namespace {
constexpr int kLeafSize = 4;

float axisValue(V3d v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

float surfaceArea(const BBox& box) {
    const V3d d = box.sup - box.inf;
    return d.x * d.y + d.y * d.z + d.z * d.x;
}
}  // namespace

void BoxQuad::set(int k, const BBox& b) {
    inf[0][k] = b.inf.x, inf[1][k] = b.inf.y, inf[2][k] = b.inf.z;
    sup[0][k] = b.sup.x, sup[1][k] = b.sup.y, sup[2][k] = b.sup.z;
}

// The binary tree of the halving, in depth-first order (a node's first half follows it).
struct TriangleBvh::Halving {
    struct Half {
        BBox box;
        int second = 0;  // inner: index of the second half
        int first = 0;   // leaf: first entry in order_
        int count = 0;   // leaf: number of triangles; inner: 0
    };
    std::vector<Half> halves;
    std::vector<BBox> boxes;
    std::vector<V3d> centres;

    int halve(std::vector<int>& order, int begin, int end) {
        const int index = static_cast<int>(halves.size());
        halves.emplace_back();
        BBox box = BBox::empty(), spread = BBox::empty();
        for (int i = begin; i < end; ++i) {
            box.add(boxes[order[i]]);
            spread.add(centres[order[i]]);
        }
        halves[index].box = box;
        if (end - begin <= kLeafSize) {
            halves[index].first = begin;
            halves[index].count = end - begin;
            return index;
        }
        const V3d size = spread.sup - spread.inf;
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        const int middle = begin + (end - begin) / 2;
        std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                         [&](int a, int b) { return axisValue(centres[a], axis) < axisValue(centres[b], axis); });
        halve(order, begin, middle);  // at index + 1
        halves[index].second = halve(order, middle, end);
        return index;
    }
};

void TriangleBvh::build(std::span<const V3d> vertices, std::span<const Triangle> triangles) {
    nodes_.clear();
    order_.resize(triangles.size());
    if (triangles.empty()) return;
    Halving halving;
    halving.boxes.resize(triangles.size());
    halving.centres.resize(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        order_[i] = static_cast<int>(i);
        BBox box = BBox::empty();
        for (const auto v : triangles[i].vertices) box.add(vertices[v]);
        halving.boxes[i] = box;
        halving.centres[i] = box.center();
    }
    halving.halves.reserve(2 * triangles.size() / kLeafSize + 1);
    halving.halve(order_, 0, static_cast<int>(triangles.size()));
    nodes_.reserve(halving.halves.size() / 3 + 1);
    collapse(halving, 0);
}

// Makes the node whose children are the halves below `half`: its two halves, then
// the inner one with the largest box opened into its own two, in place so the order
// stays, until there are four or only leaves. A leaf alone (a tree of at most four
// triangles) is the single child of the root.
int TriangleBvh::collapse(const Halving& halving, int half) {
    const auto& halves = halving.halves;
    auto isLeaf = [&](int h) { return halves[h].count > 0; };
    int kids[4] = {half};
    int count = 1;
    if (!isLeaf(half)) {
        kids[0] = half + 1, kids[1] = halves[half].second;
        count = 2;
    }
    while (count < 4) {
        int widest = -1;
        for (int k = 0; k < count; ++k)
            if (!isLeaf(kids[k]) &&
                (widest < 0 || surfaceArea(halves[kids[k]].box) > surfaceArea(halves[kids[widest]].box)))
                widest = k;
        if (widest < 0) break;
        const int opened = kids[widest];
        for (int k = count; k > widest + 1; --k) kids[k] = kids[k - 1];
        kids[widest] = opened + 1;
        kids[widest + 1] = halves[opened].second;
        ++count;
    }
    const int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    nodes_[index].count = count;
    for (int k = 0; k < count; ++k) {
        const auto& h = halves[kids[k]];
        nodes_[index].boxes.set(k, h.box);
        const int child = isLeaf(kids[k]) ? h.first : collapse(halving, kids[k]);
        nodes_[index].child[k] = child;
        nodes_[index].leafSize[k] = static_cast<std::uint8_t>(h.count);
    }
    return index;
}

}  // namespace mv2::scene
