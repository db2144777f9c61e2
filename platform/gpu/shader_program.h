#pragma once

#include "platform/gpu/mat4.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace mv2::gpu {

// A linked GLSL program. Both stages get the device's prelude (shader_prelude.h) and
// the shared uniform blocks are bound. Uniforms are found once by name; the location
// (-1 for a name the program does not use) is then set directly, on the program in
// use: the setters make this program the one in use first, which costs nothing when
// it is already.
class ShaderProgram {
public:
    // Null, with the compiler's message in `error`, when it does not build.
    static std::unique_ptr<ShaderProgram> create(const std::string& vertexSource, const std::string& fragmentSource,
                                                 std::string* error = nullptr);
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void use() const;
    unsigned id() const { return program_; }
    int location(const std::string& name) const;
    bool has(const std::string& name) const { return location(name) >= 0; }

    void set(int location, float value);
    void set(int location, int value);
    void set(int location, const std::array<float, 2>& value);
    void set(int location, const std::array<float, 3>& value);
    void set(int location, const std::array<float, 4>& value);
    void set(int location, const std::array<float, 9>& value);
    void set(int location, const Mat4& value);
    template <typename T>
    void set(const std::string& name, const T& value) {
        set(location(name), value);
    }
    void set(const std::string& name, const char*) = delete;

private:
    explicit ShaderProgram(unsigned program) : program_(program) {}
    unsigned program_;
    mutable std::map<std::string, int> locations_;
};

}  // namespace mv2::gpu
