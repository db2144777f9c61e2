/*
 * Builds GLSL programs from a vertex and a fragment source and sends their uniforms. Each stage
 * gets its prelude, is compiled and then linked, and the program's shared uniform blocks are tied
 * to the device's binding points; a failure on the way frees what was made and returns null.
 * Uniform setters select the program first, because glUniform calls write to whichever program is
 * in use. All of it needs a current GL context.
 */
#include "platform/gpu/shader_program.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/shader_prelude.h"

#include <vector>

namespace mv2::gpu {
namespace {

// Returns 0 when compilation fails, which GL does not use as a shader name, so callers can test
// the result directly.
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
        // The extra zeroed byte keeps the buffer non-empty and terminated even when the reported
        // log length is 0.
        std::vector<char> log(static_cast<std::size_t>(length) + 1);
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        if (error) *error = log.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A program without the named block yields GL_INVALID_INDEX and is left alone.
void bindBlock(unsigned program, const char* name, unsigned binding) {
    const GLuint index = glGetUniformBlockIndex(program, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
}

}  // namespace

std::unique_ptr<ShaderProgram> ShaderProgram::create(const std::string& vertexSource, const std::string& fragmentSource,
                                                     std::string* error) {
    const unsigned vs = compile(GL_VERTEX_SHADER, withVertexPrelude(vertexSource), error);
    if (!vs) return nullptr;
    const unsigned fs = compile(GL_FRAGMENT_SHADER, withFragmentPrelude(fragmentSource), error);
    if (!fs) {
        // The vertex stage has already compiled by now and belongs to nothing else, so it is
        // deleted here.
        glDeleteShader(vs);
        return nullptr;
    }
    unsigned program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // GL only marks attached shaders for deletion and frees them along with the program, so the
    // paths below need not mention them.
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
        deleteProgram(program);
        return nullptr;
    }
    // GLSL 3.30 cannot state a block's binding in the shader text, so it is set here after
    // linking.
    bindBlock(program, "MV2Device", kDeviceBlockBinding);
    bindBlock(program, "MV2Skin", kSkinBlockBinding);
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<ShaderProgram>(new ShaderProgram(program));
}

ShaderProgram::~ShaderProgram() { deleteProgram(program_); }

void ShaderProgram::use() const { GlState::current().useProgram(program_); }

int ShaderProgram::location(const std::string& name) const {
    const auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    const int at = glGetUniformLocation(program_, name.c_str());
    // A result of -1 is remembered too, so an absent name is looked up in GL only once.
    locations_.emplace(name, at);
    return at;
}

void ShaderProgram::set(int at, float value) {
    // A negative location means the uniform is absent; returning before use() leaves the program
    // in use as it was. The other setters do the same.
    if (at < 0) return;
    use();
    glUniform1f(at, value);
}
void ShaderProgram::set(int at, int value) {
    if (at < 0) return;
    use();
    glUniform1i(at, value);
}
void ShaderProgram::set(int at, const std::array<float, 2>& v) {
    if (at < 0) return;
    use();
    glUniform2fv(at, 1, v.data());
}
void ShaderProgram::set(int at, const std::array<float, 3>& v) {
    if (at < 0) return;
    use();
    glUniform3fv(at, 1, v.data());
}
void ShaderProgram::set(int at, const std::array<float, 4>& v) {
    if (at < 0) return;
    use();
    glUniform4fv(at, 1, v.data());
}
// The nine floats are read column by column, since transposing is off: elements 0 to 2 are the
// first column. The Mat4 setter passes its sixteen the same way.
void ShaderProgram::set(int at, const std::array<float, 9>& v) {
    if (at < 0) return;
    use();
    glUniformMatrix3fv(at, 1, GL_FALSE, v.data());
}
void ShaderProgram::set(int at, const Mat4& v) {
    if (at < 0) return;
    use();
    glUniformMatrix4fv(at, 1, GL_FALSE, v.m.data());
}

}  // namespace mv2::gpu
