#include "platform/gpu/shader_program.h"

#include "platform/gpu/gl.h"

#include <vector>

namespace mv2::gpu {
namespace {

unsigned compile(GLenum kind, const std::string& source, std::string* error) {
    const unsigned shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(length) + 1);
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        if (error) *error = log.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

std::unique_ptr<ShaderProgram> ShaderProgram::create(const std::string& vertexSource, const std::string& fragmentSource,
                                                     std::string* error) {
    const unsigned vs = compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return nullptr;
    const unsigned fs = compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return nullptr;
    }
    const unsigned program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(length) + 1);
        glGetProgramInfoLog(program, length, nullptr, log.data());
        if (error) *error = log.data();
        glDeleteProgram(program);
        return nullptr;
    }
    return std::unique_ptr<ShaderProgram>(new ShaderProgram(program));
}

ShaderProgram::~ShaderProgram() { glDeleteProgram(program_); }

void ShaderProgram::use() const { glUseProgram(program_); }

int ShaderProgram::location(const std::string& name) const {
    const auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    const int at = glGetUniformLocation(program_, name.c_str());
    locations_[name] = at;
    return at;
}

bool ShaderProgram::has(const std::string& name) const { return location(name) >= 0; }

void ShaderProgram::set(const std::string& name, float value) {
    glUseProgram(program_), glUniform1f(location(name), value);
}
void ShaderProgram::set(const std::string& name, int value) {
    glUseProgram(program_), glUniform1i(location(name), value);
}
void ShaderProgram::set(const std::string& name, const std::array<float, 2>& v) {
    glUseProgram(program_);
    glUniform2fv(location(name), 1, v.data());
}
void ShaderProgram::set(const std::string& name, const std::array<float, 3>& v) {
    glUseProgram(program_);
    glUniform3fv(location(name), 1, v.data());
}
void ShaderProgram::set(const std::string& name, const std::array<float, 4>& v) {
    glUseProgram(program_);
    glUniform4fv(location(name), 1, v.data());
}
void ShaderProgram::set(const std::string& name, const std::array<float, 9>& v) {
    glUseProgram(program_);
    glUniformMatrix3fv(location(name), 1, GL_FALSE, v.data());
}
void ShaderProgram::set(const std::string& name, const Mat4& v) {
    glUseProgram(program_);
    glUniformMatrix4fv(location(name), 1, GL_FALSE, v.m.data());
}

}  // namespace mv2::gpu
