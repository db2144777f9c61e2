#pragma once

#include "platform/gpu/mat4.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace mv2::gpu {

// A linked GLSL program whose uniforms are set by name. Unknown names are
// ignored (a technique may not use every parameter it is given).
class ShaderProgram {
public:
    // Null, with the compiler's message in `error`, when it does not build.
    static std::unique_ptr<ShaderProgram> create(const std::string& vertexSource, const std::string& fragmentSource,
                                                 std::string* error = nullptr);
    ~ShaderProgram();

    void use() const;
    unsigned id() const { return program_; }
    bool has(const std::string& name) const;

    void set(const std::string& name, float value);
    void set(const std::string& name, int value);
    void set(const std::string& name, const std::array<float, 2>& value);
    void set(const std::string& name, const std::array<float, 3>& value);
    void set(const std::string& name, const std::array<float, 4>& value);
    void set(const std::string& name, const std::array<float, 9>& value);
    void set(const std::string& name, const Mat4& value);

private:
    explicit ShaderProgram(unsigned program) : program_(program) {}
    int location(const std::string& name) const;
    unsigned program_;
    mutable std::map<std::string, int> locations_;
};

}  // namespace mv2::gpu
