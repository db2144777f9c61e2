#include "platform/gpu/effect.h"

#include "platform/gpu/gl.h"

#include <regex>

namespace mv2::gpu {

std::unique_ptr<Effect> Effect::create(const std::vector<TechniqueSource>& techniques, TextureCache& textures,
                                       std::string* error) {
    if (techniques.empty()) {
        if (error) *error = "an effect needs a technique";
        return nullptr;
    }
    auto effect = std::unique_ptr<Effect>(new Effect(textures));
    static const std::regex declaration(R"(\buniform\s+(\w+)\s+(\w+))");
    for (const auto& source : techniques)
        for (const auto& pass : source.passes)
            for (const std::string* text : {&pass.vertex, &pass.fragment})
                for (auto it = std::sregex_iterator(text->begin(), text->end(), declaration);
                     it != std::sregex_iterator(); ++it)
                    effect->declared_[(*it)[2]] = (*it)[1];
    for (const auto& source : techniques) {
        Technique technique{source.name, {}};
        for (const auto& pass : source.passes) {
            auto program = ShaderProgram::create(pass.vertex, pass.fragment, error);
            if (!program) return nullptr;
            technique.passes.push_back(std::move(program));
        }
        effect->techniques_.push_back(std::move(technique));
    }
    effect->current_ = &effect->techniques_.front();
    return effect;
}

bool Effect::setTechnique(const std::string& name) {
    for (auto& technique : techniques_)
        if (technique.name == name) {
            current_ = &technique;
            return true;
        }
    return false;
}

int Effect::begin() {
    if (begun_) return -1;
    begun_ = true;
    return static_cast<int>(current_->passes.size());
}

bool Effect::beginPass(int index) {
    if (!begun_ || pass_ || index < 0 || index >= static_cast<int>(current_->passes.size())) return false;
    pass_ = current_->passes[index].get();
    pass_->use();
    upload(*pass_);
    return true;
}

bool Effect::commitChanges() {
    if (!pass_) return false;
    upload(*pass_);
    return true;
}

void Effect::setVector(ShaderProgram& program, const std::string& name, const std::array<float, 4>& v) const {
    // As an effect's float3 takes the first three of a vector: GL refuses a
    // four-component upload to a smaller uniform outright.
    const auto it = declared_.find(name);
    const std::string type = it == declared_.end() ? "vec4" : it->second;
    if (type == "float")
        program.set(name, v[0]);
    else if (type == "vec2")
        program.set(name, std::array<float, 2>{v[0], v[1]});
    else if (type == "vec3")
        program.set(name, std::array<float, 3>{v[0], v[1], v[2]});
    else
        program.set(name, v);
}

void Effect::upload(ShaderProgram& program) {
    int unit = 0;
    for (const auto& [name, value] : parameters_) {
        if (!program.has(name)) continue;
        if (const auto* f = std::get_if<float>(&value))
            program.set(name, *f);
        else if (const auto* v = std::get_if<std::array<float, 4>>(&value))
            setVector(program, name, *v);
        else if (const auto* m = std::get_if<Mat4>(&value))
            program.set(name, *m);
        else {
            // Textures take the units in name order.
            glActiveTexture(GL_TEXTURE0 + unit);
            if (const auto* t = std::get_if<scene::TexturePtr>(&value))
                textures_.bind(*t);
            else if (const auto* r = std::get_if<RasterPtr>(&value); r && *r)
                glBindTexture(GL_TEXTURE_2D, (*r)->glTexture());
            program.set(name, unit++);
        }
    }
    glActiveTexture(GL_TEXTURE0);
    program.use();
}

bool Effect::endPass() {
    if (!pass_) return false;
    pass_ = nullptr;
    return true;
}

bool Effect::end() {
    if (!begun_) return false;
    begun_ = false;
    pass_ = nullptr;
    return true;
}

}  // namespace mv2::gpu
