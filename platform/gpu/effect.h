#pragma once

#include "platform/gpu/mat4.h"
#include "platform/gpu/raster.h"
#include "platform/gpu/shader_program.h"
#include "platform/gpu/texture_cache.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace mv2::gpu {

// The GLSL sources of one technique: one program per pass. Vertex inputs use the
// device's locations: 0 position, 1 normal, 2 first and 3 second texture
// coordinates, 4 colour.
struct TechniqueSource {
    std::string name;
    struct Pass {
        std::string vertex, fragment;
    };
    std::vector<Pass> passes;
};

// In place of an effect file: named techniques of passes and named parameters
// (matrices, reals, vectors, textures) that every pass receives; a pass ignores
// the parameters it does not use.
class Effect {
public:
    // Null, with the compiler's message, when a pass does not build or there is no technique.
    static std::unique_ptr<Effect> create(const std::vector<TechniqueSource>& techniques, TextureCache& textures,
                                          std::string* error = nullptr);

    bool setTechnique(const std::string& name);
    const std::string& technique() const { return current_->name; }

    void setMatrix(const std::string& name, const Mat4& value) { parameters_[name] = value; }
    void setFloat(const std::string& name, float value) { parameters_[name] = value; }
    void setVector(const std::string& name, const std::array<float, 4>& value) { parameters_[name] = value; }
    void setTexture(const std::string& name, scene::TexturePtr texture) { parameters_[name] = std::move(texture); }
    void setTexture(const std::string& name, RasterPtr raster) { parameters_[name] = std::move(raster); }

    // The number of passes of the current technique.
    int begin();
    // Makes pass `index` the drawing program with the parameters as they stand.
    bool beginPass(int index);
    // Sends parameters changed since beginPass to the running pass.
    void commitChanges();
    void endPass();
    void end();

private:
    struct Technique {
        std::string name;
        std::vector<std::unique_ptr<ShaderProgram>> passes;
    };
    Effect(TextureCache& textures) : textures_(textures) {}
    void upload(ShaderProgram& program);

    using Value = std::variant<float, std::array<float, 4>, Mat4, scene::TexturePtr, RasterPtr>;
    TextureCache& textures_;
    std::vector<Technique> techniques_;
    Technique* current_ = nullptr;
    ShaderProgram* pass_ = nullptr;
    std::map<std::string, Value> parameters_;
};

}  // namespace mv2::gpu
