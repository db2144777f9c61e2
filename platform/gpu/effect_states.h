#pragma once

#include "platform/gpu/render_states.h"
#include "platform/gpu/sampler_state.h"

#include <string>
#include <string_view>

namespace mv2::gpu {

// The state assignments of an effect's passes and samplers, by Direct3D's names
// (compared without case): "ZEnable", "ZWriteEnable", "ZFunc", "AlphaBlendEnable",
// "SrcBlend", "DestBlend", "BlendOp", "CullMode" (None, CW, CCW), "AlphaRef",
// "DepthBias", "SlopeScaleDepthBias", "ColorWriteEnable"; and for samplers
// "AddressU", "AddressV", "MinFilter", "MagFilter", "MipFilter", "MaxAnisotropy".
// Values are Direct3D's names without their prefix ("LessEqual", "InvSrcAlpha",
// "Clamp", "Linear"), true or false, or numbers. False, with the reason, for an
// unknown name or a value it does not take.
bool assignPassState(std::string_view key, std::string_view value, PassStates& states, std::string* error = nullptr);
bool assignSamplerState(std::string_view key, std::string_view value, SamplerState& state,
                        std::string* error = nullptr);

}  // namespace mv2::gpu
