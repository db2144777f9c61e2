#pragma once

#include <string>

namespace mv2::gpu {

// The device's vertex input locations, shared by its own programs, effects and
// dynamic buffers.
constexpr unsigned kPositionLocation = 0;
constexpr unsigned kNormalLocation = 1;
constexpr unsigned kTexCoord0Location = 2;
constexpr unsigned kTexCoord1Location = 3;
constexpr unsigned kColourLocation = 4;
constexpr unsigned kBoneIndicesLocation = 5;  // reserved: skinned meshes
constexpr unsigned kBoneWeightsLocation = 6;  // reserved: skinned meshes

// Every program the device builds gets, right after its "#version" line, a prelude
// that gives it what Direct3D's device did outside the shaders:
//  - vertex stage: `vec3 mv2SkinPoint(vec3)` and `vec3 mv2SkinVector(vec3)` pose a
//    vertex by the bone palette of the atomic being drawn (an unskinned mesh comes
//    back unchanged), from the inputs `mv2BoneIndices` and `mv2BoneWeights`; and the
//    stage's `main` is wrapped so that the user clip planes cut what it outputs
//    (gl_ClipDistance from gl_Position, as Direct3D clips a shader's output).
//  - fragment stage: when it declares one vec4 output, `main` is wrapped so that the
//    alpha test drops fragments whose alpha is below the reference.
// Identifiers beginning with "mv2" belong to the prelude.
std::string withVertexPrelude(const std::string& source);
std::string withFragmentPrelude(const std::string& source);

}  // namespace mv2::gpu
