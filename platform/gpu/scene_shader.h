#pragma once

#include <string>

namespace mv2::gpu {

// The program that draws world sectors and atomics: material colour, texture,
// prelight colours, ambient and directional lights, lightmap, UV transform,
// alpha test and a user clip plane.
extern const char* const kSceneVertexShader;
extern const char* const kSceneFragmentShader;
constexpr int kMaxDirectionalLights = 4;

}  // namespace mv2::gpu
