#pragma once

#include "platform/gpu/effect.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::gpu {

// Effect files: the data files that stand where the course renderer and the water
// read Direct3D effect files (for example "shaders/depthRendering.fx"). Their text
// is ours (docs/gpu.md): GLSL in sections opened by lines
//   @common               shared by every stage below it (parameters, helpers)
//   @technique <name>
//   @pass [<name>]
//   @state Key=Value ...  render states of the current pass (effect_states.h)
//   @sampler <parameter> Key=Value ...   sampler states of a texture parameter: for
//                         every pass before the first technique, for the pass inside one
//   @vertex / @fragment   the stages of the current pass
// Each stage is compiled as "#version 330 core", a define of MV2_VERTEX or
// MV2_FRAGMENT, the common text, then its own text. Vertex inputs use the device's
// locations (effect.h).

// The techniques of an effect text; nothing, with the reason and line, when a
// section is out of place, a state is unknown or takes no such value, a technique
// has no pass or a pass lacks a stage.
std::optional<std::vector<TechniqueSource>> parseEffectText(std::string_view text, std::string* error = nullptr);

// Reads and builds an effect file through the file-system manager.
std::unique_ptr<Effect> readEffectFile(std::string_view path, TextureCache& textures, std::string* error = nullptr);

}  // namespace mv2::gpu
