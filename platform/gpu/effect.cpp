/*
 * Builds techniques of shader passes from GLSL text and feeds their uniforms while a pass is open.
 * Parameters are found by scanning the sources before the passes compile; values set later wait in
 * parameters_ until an upload. Drawing runs begin, beginPass, the draws with commitChanges after a
 * change, endPass, end, and begun_ and pass_ refuse calls out of that order. Revision numbers
 * spare a pass from resending a plain value it already has.
 */
#include "platform/gpu/effect.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"

#include <regex>

namespace mv2::gpu {

std::unique_ptr<Effect> Effect::create(const std::vector<TechniqueSource>& techniques, TextureCache& textures,
                                       std::string* error) {
    if (techniques.empty()) {
        if (error) *error = "an effect needs a technique";
        return nullptr;
    }
    auto effect = std::unique_ptr<Effect>(new Effect(textures));
    // Captures the type and the name after the word uniform: "uniform vec4 tint;" enters tint as a
    // vec4. A name declared in several stages is one parameter, with the type of the last
    // declaration read.
    static const std::regex declaration(R"(\buniform\s+(\w+)\s+(\w+))");
    for (const auto& source : techniques)
        for (const auto& pass : source.passes)
            for (const std::string* text : {&pass.vertex, &pass.fragment})
                for (auto it = std::sregex_iterator(text->begin(), text->end(), declaration);
                     it != std::sregex_iterator(); ++it)
                    effect->parameters_[(*it)[2]].type = (*it)[1];
    // Texture parameters keep one unit each, in name order.
    int unit = 0;
    // Non-samplers keep unit -1, which the other methods read as "not a texture". With base and
    // detail as sampler2D and tint as vec4, base gets 0, detail 1, and tint stays at -1.
    for (auto& [name, parameter] : effect->parameters_)
        if (parameter.type == "sampler2D") parameter.unit = unit++;
    for (const auto& source : techniques) {
        Technique technique{source.name, {}};
        for (const auto& pass : source.passes) {
            auto program = ShaderProgram::create(pass.vertex, pass.fragment, error);
            if (!program) return nullptr;
            // Units do not change after this, so the sampler uniforms are set once here and upload
            // only has to bind textures.
            for (const auto& [name, parameter] : effect->parameters_)
                if (parameter.unit >= 0) program->set(name, parameter.unit);
            technique.passes.push_back({std::move(program), pass.states, pass.samplers, {}});
        }
        effect->techniques_.push_back(std::move(technique));
    }
    // Taken after the last push_back, since growing techniques_ could move its elements and leave
    // this pointer dangling.
    effect->current_ = &effect->techniques_.front();
    return effect;
}

Effect::~Effect() {
    // GlState was handed a pointer into a pass this effect owns, so it is withdrawn before the
    // passes are destroyed.
    if (pass_) GlState::current().setPassStates(nullptr);
}

bool Effect::setTechnique(const std::string& name) {
    for (auto& technique : techniques_)
        if (technique.name == name) {
            current_ = &technique;
            return true;
        }
    return false;
}

bool Effect::setSamplerState(const std::string& name, const SamplerState& state) {
    const auto it = parameters_.find(name);
    if (it == parameters_.end() || it->second.unit < 0) return false;
    it->second.sampler = state;
    return true;
}

int Effect::begin() {
    if (begun_) return -1;
    begun_ = true;
    return static_cast<int>(current_->passes.size());
}

bool Effect::beginPass(int index) {
    if (!begun_ || pass_ || index < 0 || index >= static_cast<int>(current_->passes.size())) return false;
    pass_ = &current_->passes[static_cast<std::size_t>(index)];
    pass_->program->use();
    GlState::current().setPassStates(pass_->states.empty() ? nullptr : &pass_->states);
    upload(*pass_);
    return true;
}

bool Effect::commitChanges() {
    if (!pass_) return false;
    upload(*pass_);
    return true;
}

void Effect::sendValue(ShaderProgram& program, int location, const Parameter& parameter) {
    if (const auto* f = std::get_if<float>(&parameter.value)) {
        program.set(location, *f);
    } else if (const auto* i = std::get_if<int>(&parameter.value)) {
        program.set(location, *i);
    } else if (const auto* m = std::get_if<Mat4>(&parameter.value)) {
        program.set(location, *m);
    } else if (const auto* v = std::get_if<std::array<float, 4>>(&parameter.value)) {
        // As an effect's float3 takes the first three of a vector: GL refuses a
        // four-component upload to a smaller uniform outright.
        if (parameter.type == "float")
            program.set(location, (*v)[0]);
        else if (parameter.type == "vec2")
            program.set(location, std::array<float, 2>{(*v)[0], (*v)[1]});
        else if (parameter.type == "vec3")
            program.set(location, std::array<float, 3>{(*v)[0], (*v)[1], (*v)[2]});
        else
            program.set(location, *v);
    }
}

void Effect::bindTexture(const Pass& pass, const std::string& name, const Parameter& parameter) {
    // The pass's own sampler entry wins over one from setSamplerState; null means neither exists.
    const auto own = pass.samplers.find(name);
    const SamplerState* chosen = own != pass.samplers.end() ? &own->second
                                 : parameter.sampler        ? &*parameter.sampler
                                                            : nullptr;
    if (const auto* texture = std::get_if<scene::TexturePtr>(&parameter.value)) {
        textures_.bind(*texture, parameter.unit, chosen);
    } else if (const auto* raster = std::get_if<RasterPtr>(&parameter.value); raster && *raster) {
        SamplerState state;
        if ((*raster)->mipmapped()) state.mipFilter = TextureFilter::Linear;
        GlState::current().bindSampled(parameter.unit, GL_TEXTURE_2D, (*raster)->glTexture(), chosen ? *chosen : state,
                                       (*raster)->mipmapped());
    } else {
        // Reached for a null raster, as upload skips unset parameters. Binding 0 keeps a texture
        // left on the unit by another draw from showing through.
        GlState::current().bindTexture(parameter.unit, GL_TEXTURE_2D, 0);
    }
}

void Effect::upload(Pass& pass) {
    ShaderProgram& program = *pass.program;
    program.use();
    for (const auto& [name, parameter] : parameters_) {
        if (std::holds_alternative<std::monostate>(parameter.value)) continue;
        auto sent = pass.sent.find(&parameter);
        // The location is looked up once per pass and kept under the parameter's address, which is
        // stable in a std::map. Revision 0 means nothing sent yet, since set hands out revisions
        // from 1.
        if (sent == pass.sent.end()) sent = pass.sent.emplace(&parameter, std::pair{program.location(name), 0}).first;
        const int location = sent->second.first;
        if (location < 0) continue;  // this pass does not use it
        // Textures are bound every time: other draws use the units in between.
        if (parameter.unit >= 0) {
            bindTexture(pass, name, parameter);
            continue;
        }
        // A program keeps its uniform values, so an unchanged one is skipped. If 7 was sent and a
        // new set makes the revision 8, the next upload sends it and records 8.
        if (sent->second.second == parameter.revision) continue;
        sendValue(program, location, parameter);
        sent->second.second = parameter.revision;
    }
}

bool Effect::endPass() {
    if (!pass_) return false;
    pass_ = nullptr;
    GlState::current().setPassStates(nullptr);
    return true;
}

bool Effect::end() {
    if (!begun_) return false;
    begun_ = false;
    // Ending with a pass still open closes that pass too, so its states do not outlast the
    // effect's use.
    if (pass_) GlState::current().setPassStates(nullptr);
    pass_ = nullptr;
    return true;
}

}  // namespace mv2::gpu
