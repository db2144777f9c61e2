#pragma once

#include "platform/gpu/mat4.h"
#include "platform/gpu/raster.h"
#include "platform/gpu/render_states.h"
#include "platform/gpu/sampler_state.h"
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

// The GLSL sources of one technique: one program per pass, with the render states
// the pass sets and the sampler states it gives texture parameters. Vertex inputs
// use the device's locations (shader_prelude.h): 0 position, 1 normal, 2 first and 3
// second texture coordinates, 4 colour; 5 and 6 are the skinning prelude's.
struct TechniqueSource {
    std::string name;
    struct Pass {
        std::string vertex, fragment;
        PassStates states{};
        std::map<std::string, SamplerState> samplers{};  // by texture parameter
    };
    std::vector<Pass> passes;
};

// In place of an effect file: named techniques of passes and named parameters
// (matrices, reals, vectors, bools, ints, textures) that every pass receives; a pass
// ignores the parameters it does not use. While a pass is open its render states lie
// over the renderer's for every draw (atomics through drawAtomicMesh, dynamic
// buffers), as Direct3D's pass states did on the device until the pass ended.
class Effect {
public:
    // Null, with the compiler's message, when a pass does not build or there is no technique.
    static std::unique_ptr<Effect> create(const std::vector<TechniqueSource>& techniques, TextureCache& textures,
                                          std::string* error = nullptr);
    ~Effect();

    bool setTechnique(const std::string& name);
    const std::string& technique() const { return current_->name; }

    // Parameters are the uniforms the sources declare, used by a pass or not; as with
    // an effect file, setting a name that no source declares, or a value of another
    // kind (a matrix to a float), fails and keeps nothing. A vector reaches a float,
    // vec2 or vec3 parameter as its first components.
    bool hasParameter(const std::string& name) const { return parameters_.count(name) != 0; }
    bool setMatrix(const std::string& name, const Mat4& value) { return set(name, value, {"mat4"}); }
    bool setFloat(const std::string& name, float value) { return set(name, value, {"float"}); }
    bool setVector(const std::string& name, const std::array<float, 4>& value) {
        return set(name, value, {"float", "vec2", "vec3", "vec4"});
    }
    bool setBool(const std::string& name, bool value) { return set(name, value ? 1 : 0, {"bool"}); }
    bool setInt(const std::string& name, int value) { return set(name, value, {"int"}); }
    bool setTexture(const std::string& name, scene::TexturePtr texture) {
        return set(name, std::move(texture), {"sampler2D"});
    }
    bool setTexture(const std::string& name, RasterPtr raster) { return set(name, std::move(raster), {"sampler2D"}); }
    // How a texture parameter is sampled, unless a pass names its own sampler states
    // for it; by default a scene texture's own settings, and linear filtering (between
    // mip levels too) for a raster. False for a name that is not a texture parameter.
    bool setSamplerState(const std::string& name, const SamplerState& state);

    // The number of passes of the current technique; -1 when the effect is begun already.
    int begin();
    // Makes pass `index` the drawing program with the parameters as they stand and its
    // render states; false outside begin and end, while a pass is open, or for an
    // index out of range.
    bool beginPass(int index);
    // Sends parameters changed since they were last sent to the running pass; false without one.
    bool commitChanges();
    bool endPass();
    bool end();

private:
    using Value = std::variant<std::monostate, float, int, std::array<float, 4>, Mat4, scene::TexturePtr, RasterPtr>;
    struct Parameter {
        std::string type;  // the GLSL type declared
        Value value;
        std::uint64_t revision = 0;
        int unit = -1;  // texture parameters: the unit it is bound to
        std::optional<SamplerState> sampler;
    };
    struct Pass {
        std::unique_ptr<ShaderProgram> program;
        PassStates states;
        std::map<std::string, SamplerState> samplers;
        std::map<const Parameter*, std::pair<int, std::uint64_t>> sent;  // location, revision sent
    };
    struct Technique {
        std::string name;
        std::vector<Pass> passes;
    };
    explicit Effect(TextureCache& textures) : textures_(textures) {}
    // GL drops a value sent to a uniform of another type without a word, so the
    // declared type is checked here.
    template <typename T>
    bool set(const std::string& name, T&& value, std::initializer_list<std::string_view> types) {
        const auto it = parameters_.find(name);
        if (it == parameters_.end() || std::find(types.begin(), types.end(), it->second.type) == types.end())
            return false;
        it->second.value = std::forward<T>(value);
        it->second.revision = ++revision_;
        return true;
    }
    void upload(Pass& pass);
    void sendValue(ShaderProgram& program, int location, const Parameter& parameter);
    void bindTexture(const Pass& pass, const std::string& name, const Parameter& parameter);

    TextureCache& textures_;
    std::vector<Technique> techniques_;
    Technique* current_ = nullptr;
    Pass* pass_ = nullptr;
    std::map<std::string, Parameter> parameters_;
    std::uint64_t revision_ = 0;
    bool begun_ = false;
};

}  // namespace mv2::gpu
