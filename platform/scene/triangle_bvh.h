#pragma once

#include "platform/scene/bounds.h"
#include "platform/scene/geometry.h"

#include <functional>
#include <span>
#include <vector>

namespace mv2::scene {

// A bounding-volume tree over a triangle list, so that a query visits the few
// triangles near it instead of all of a sector's. Built once; the vertices and
// triangles must not change afterwards.
class TriangleBvh {
public:
    void build(std::span<const V3d> vertices, std::span<const Triangle> triangles);
    bool empty() const { return nodes_.empty(); }

    // Visits, in a fixed order, the triangles in every leaf whose box passes
    // `enter`. `visit` returns false to end the walk; the result is false then.
    bool walk(const std::function<bool(const BBox&)>& enter, const std::function<bool(int triangle)>& visit) const;

private:
    struct Node {
        BBox box;
        int first = 0;  // leaf: first entry in order_; inner: index of the left child
        int count = 0;  // leaf: number of triangles; inner: 0
        int right = 0;  // inner: index of the right child
    };
    int buildNode(std::vector<BBox>& boxes, std::vector<V3d>& centres, int begin, int end);

    std::vector<Node> nodes_;
    std::vector<int> order_;
};

}  // namespace mv2::scene
