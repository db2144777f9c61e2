#pragma once

namespace mv2::riders {

// What a ragdoll makes of a bone by its number (node id modulo 1000), for the two
// numberings of rider skeletons: layout 1 when the first ragdoll bone has exactly two
// children, else layout 0.

// The joint limits of a bone, in degrees: its axis swings within [minCone, maxCone]
// in the plane square to its z axis and twists by at most `twist`.
struct RagdollJointLimits {
    float minCone = -60;
    float maxCone = 60;
    float twist = 1;
};
RagdollJointLimits RagdollJointLimitsFor(int boneNumber, int boneLayout);

// The bones of the trunk that take a thin box (h, h + 10 and h - 4, with h = 10 in
// layout 1 and 11 in layout 0).
bool IsRagdollBoxBone(int boneNumber, int boneLayout);
// The two hands (13 and 23 in layout 1, 14 and 24 in layout 0).
bool IsRagdollHandBone(int boneNumber, int boneLayout);

}  // namespace mv2::riders
