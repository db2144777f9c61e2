/*
 * Looks up how a ragdoll joint may move, and which bones count as trunk boxes or hands, from a
 * bone number and a skeleton layout. The limits come from a static table searched from the top;
 * the two predicates compute their answer without it. Layout 1 has its own numbering, and every
 * other value is read as layout 0.
 */
#include "engine/riders/ragdoll_limits.h"

#include <algorithm>
#include <initializer_list>

namespace mv2::riders {
namespace {

struct LimitRow {
    // The lists only point at their numbers, which stay alive because the rows are initialised in
    // place in a static table.
    std::initializer_list<int> layout1, layout0;
    RagdollJointLimits limits;
};

// Empty lists: the row has no bones in that layout.
const LimitRow kLimitRows[] = {
    {{2, 30}, {2, 3}, {-20, 20, 1}},
    {{3, 4, 5, 10, 20}, {4, 5, 6, 7, 11, 21}, {-1, 1, 1}},
    {{6}, {}, {-1, 1, 10}},
    {{7}, {8}, {-10, 10, 30}},
    {{11, 21}, {12, 22}, {-45, 45, 30}},
    {{12, 22}, {13, 23}, {-1, 60, 1}},
    {{13, 23}, {14, 24}, {-30, 30, 60}},
    {{31, 37}, {}, {-5, 25, 1}},
    {{}, {31, 37}, {-100, 20, 1}},
    {{32, 38}, {}, {-60, 30, 1}},
    {{}, {32, 38}, {-60, 40, 1}},
    {{33, 39}, {33, 39}, {-10, 10, 1}},
};

bool contains(std::initializer_list<int> numbers, int number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

RagdollJointLimits RagdollJointLimitsFor(int boneNumber, int boneLayout) {
    for (const LimitRow& row : kLimitRows)
        if (contains(boneLayout == 1 ? row.layout1 : row.layout0, boneNumber)) return row.limits;
    // A bone in no row, such as 14 in layout 1, gets the struct's defaults: -60 to 60 with twist
    // 1.
    return {};
}

bool IsRagdollBoxBone(int boneNumber, int boneLayout) {
    const int h = boneLayout == 1 ? 10 : 11;
    return boneNumber == h || boneNumber == h + 10 || boneNumber == h - 4;
}

bool IsRagdollHandBone(int boneNumber, int boneLayout) {
    return boneLayout == 1 ? boneNumber == 13 || boneNumber == 23 : boneNumber == 14 || boneNumber == 24;
}

}  // namespace mv2::riders
