#include "platform/scene/triangle_bvh.h"

#include <algorithm>

namespace mv2::scene {
namespace {
constexpr int kLeafSize = 4;

float axisValue(V3d v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
}  // namespace

void TriangleBvh::build(std::span<const V3d> vertices, std::span<const Triangle> triangles) {
    nodes_.clear();
    order_.resize(triangles.size());
    if (triangles.empty()) return;
    std::vector<BBox> boxes(triangles.size());
    std::vector<V3d> centres(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        order_[i] = static_cast<int>(i);
        BBox box = BBox::empty();
        for (const auto v : triangles[i].vertices) box.add(vertices[v]);
        boxes[i] = box;
        centres[i] = box.center();
    }
    nodes_.reserve(2 * triangles.size() / kLeafSize + 1);
    buildNode(boxes, centres, 0, static_cast<int>(triangles.size()));
}

int TriangleBvh::buildNode(std::vector<BBox>& boxes, std::vector<V3d>& centres, int begin, int end) {
    const int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    BBox box = BBox::empty(), spread = BBox::empty();
    for (int i = begin; i < end; ++i) {
        box.add(boxes[order_[i]]);
        spread.add(centres[order_[i]]);
    }
    nodes_[index].box = box;
    if (end - begin <= kLeafSize) {
        nodes_[index].first = begin;
        nodes_[index].count = end - begin;
        return index;
    }
    const V3d size = spread.sup - spread.inf;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    const int middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&](int a, int b) { return axisValue(centres[a], axis) < axisValue(centres[b], axis); });
    const int left = buildNode(boxes, centres, begin, middle);
    const int right = buildNode(boxes, centres, middle, end);
    nodes_[index].first = left;
    nodes_[index].right = right;
    nodes_[index].count = 0;
    return index;
}

bool TriangleBvh::walk(const std::function<bool(const BBox&)>& enter,
                       const std::function<bool(int triangle)>& visit) const {
    if (nodes_.empty()) return true;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        const Node& node = nodes_[n];
        if (!enter(node.box)) continue;
        if (node.count > 0) {
            for (int i = node.first; i < node.first + node.count; ++i)
                if (!visit(order_[i])) return false;
            continue;
        }
        stack.push_back(node.right);
        stack.push_back(node.first);
    }
    return true;
}

}  // namespace mv2::scene
