#pragma once

#include "platform/gpu/mat4.h"
#include "platform/gpu/raster.h"
#include "platform/gpu/shader_program.h"
#include "platform/gpu/texture_cache.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

    // Parameters are the uniforms the sources declare, used by a pass or not; as with
    // an effect file, setting a name that no source declares, or a value of another
    // kind (a matrix to a float), fails and keeps nothing. A vector reaches a float,
    // vec2 or vec3 parameter as its first components.
    bool hasParameter(const std::string& name) const { return declared_.count(name) != 0; }
    bool setMatrix(const std::string& name, const Mat4& value) { return set(name, value, {"mat4"}); }
    bool setFloat(const std::string& name, float value) { return set(name, value, {"float"}); }
    bool setVector(const std::string& name, const std::array<float, 4>& value) {
        return set(name, value, {"float", "vec2", "vec3", "vec4"});
    }
    bool setTexture(const std::string& name, scene::TexturePtr texture) {
        return set(name, std::move(texture), {"sampler2D"});
    }
    bool setTexture(const std::string& name, RasterPtr raster) { return set(name, std::move(raster), {"sampler2D"}); }

    // The number of passes of the current technique; -1 when the effect is begun already.
    int begin();
    // Makes pass `index` the drawing program with the parameters as they stand; false
    // outside begin and end, while a pass is open, or for an index out of range.
    bool beginPass(int index);
    // Sends parameters changed since beginPass to the running pass; false without one.
    bool commitChanges();
    bool endPass();
    bool end();

private:
    struct Technique {
        std::string name;
        std::vector<std::unique_ptr<ShaderProgram>> passes;
    };
    Effect(TextureCache& textures) : textures_(textures) {}
    // GL drops a value sent to a uniform of another type without a word, so the
    // declared type is checked here.
    template <typename T>
    bool set(const std::string& name, T&& value, std::initializer_list<std::string_view> types) {
        const auto it = declared_.find(name);
        if (it == declared_.end() || std::find(types.begin(), types.end(), it->second) == types.end()) return false;
        parameters_[name] = std::forward<T>(value);
        return true;
    }
    void upload(ShaderProgram& program);
    void setVector(ShaderProgram& program, const std::string& name, const std::array<float, 4>& v) const;

    using Value = std::variant<float, std::array<float, 4>, Mat4, scene::TexturePtr, RasterPtr>;
    TextureCache& textures_;
    std::vector<Technique> techniques_;
    Technique* current_ = nullptr;
    ShaderProgram* pass_ = nullptr;
    std::map<std::string, Value> parameters_;
    std::map<std::string, std::string> declared_;  // parameter name -> GLSL type
    bool begun_ = false;
};

}  // namespace mv2::gpu
