#include "engine/world/shader_pipeline.h"

#include "platform/gpu/device.h"
#include "platform/gpu/effect_file.h"

#include <cstring>

namespace {

// The effect files of engine/world/shaders, built in as texts (the build writes them
// into this include, one raw string each, in the order of the names below).
#include "shader_pipeline_effect_texts.inc"

}  // namespace

const char* BuiltInEffectText(const char* name) {
    if (!name) return nullptr;
    for (const auto& effect : kBuiltInEffects)
        if (std::strcmp(effect.name, name) == 0) return effect.text;
    return nullptr;
}

std::unique_ptr<mv2::gpu::Effect> CreateBuiltInEffect(const char* name, mv2::gpu::Device* device, std::string* error) {
    const char* text = BuiltInEffectText(name);
    if (!text || !device) {
        if (error) *error = !text ? std::string("no built-in effect ") + (name ? name : "") : "no device";
        return nullptr;
    }
    std::string why;
    const auto techniques = mv2::gpu::parseEffectText(text, &why);
    auto effect = techniques ? mv2::gpu::Effect::create(*techniques, device->renderer().textures(), &why) : nullptr;
    if (!effect && error) *error = std::string(name) + ".fx: " + why;
    return effect;
}
