#include "platform/gpu/effect.h"

#include "platform/gpu/gl.h"

namespace mv2::gpu {

std::unique_ptr<Effect> Effect::create(const std::vector<TechniqueSource>& techniques, TextureCache& textures,
                                       std::string* error) {
    if (techniques.empty()) {
        if (error) *error = "an effect needs a technique";
        return nullptr;
    }
    auto effect = std::unique_ptr<Effect>(new Effect(textures));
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

int Effect::begin() { return static_cast<int>(current_->passes.size()); }

bool Effect::beginPass(int index) {
    if (index < 0 || index >= static_cast<int>(current_->passes.size())) return false;
    pass_ = current_->passes[index].get();
    pass_->use();
    upload(*pass_);
    return true;
}

void Effect::commitChanges() {
    if (pass_) upload(*pass_);
}

void Effect::upload(ShaderProgram& program) {
    int unit = 0;
    for (const auto& [name, value] : parameters_) {
        if (!program.has(name)) continue;
        if (const auto* f = std::get_if<float>(&value)) program.set(name, *f);
        else if (const auto* v = std::get_if<std::array<float, 4>>(&value)) program.set(name, *v);
        else if (const auto* m = std::get_if<Mat4>(&value)) program.set(name, *m);
        else {
            // Textures take the units in name order.
            glActiveTexture(GL_TEXTURE0 + unit);
            if (const auto* t = std::get_if<scene::TexturePtr>(&value)) textures_.bind(*t);
            else if (const auto* r = std::get_if<RasterPtr>(&value); r && *r) glBindTexture(GL_TEXTURE_2D, (*r)->glTexture());
            program.set(name, unit++);
        }
    }
    glActiveTexture(GL_TEXTURE0);
    program.use();
}

void Effect::endPass() { pass_ = nullptr; }
void Effect::end() { pass_ = nullptr; }

}  // namespace mv2::gpu
