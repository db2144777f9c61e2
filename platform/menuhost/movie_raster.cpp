/*
 * Keeps a movie's picture in an RGBA texture, redraws parts of it through a framebuffer, and lays
 * it over the caller's current target as a blended quad. create() must succeed before drawInto(),
 * drawOverlay() or readPixels() have an effect, and a GL context must be current for the GL work.
 * These operations hold a SavedGlState for their length, so the caller's bindings and switches
 * come back on early returns too. Areas and overlay positions count from the top left, while GL
 * stores the bottom row first, hence the flips in drawInto() and readPixels().
 */
#include "platform/menuhost/movie_raster.h"

#include "platform/gpu/gl.h"

#include <algorithm>
#include <array>

namespace mv2::menuhost {

namespace {

// The GL state the raster's drawing changes, taken at construction and put back.
class SavedGlState {
public:
    SavedGlState() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_.data());
        glGetIntegerv(GL_SCISSOR_BOX, scissor_.data());
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour_.data());
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
        // The caller's active unit is read first. Texture and sampler bindings belong to a unit,
        // and the drawing here uses unit 0, so that unit's bindings are the ones to save.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler_);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blend_[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &blend_[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_[3]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation_[0]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation_[1]);
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_.data());
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
        for (size_t i = 0; i < kSwitches.size(); ++i) switches_[i] = glIsEnabled(kSwitches[i]);
    }
    // Puts the saved values back when the scope ends.
    ~SavedGlState() {
        for (size_t i = 0; i < kSwitches.size(); ++i) {
            if (switches_[i])
                glEnable(kSwitches[i]);
            else
                glDisable(kSwitches[i]);
        }
        glDepthMask(depthMask_);
        glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
        glBlendEquationSeparate(GLenum(equation_[0]), GLenum(equation_[1]));
        glBlendFuncSeparate(GLenum(blend_[0]), GLenum(blend_[1]), GLenum(blend_[2]), GLenum(blend_[3]));
        glBindSampler(0, GLuint(sampler_));
        // Unit 0 must be active here, because this binding was read from it; the caller's own
        // active unit follows on the next line.
        glBindTexture(GL_TEXTURE_2D, GLuint(texture_));
        glActiveTexture(GLenum(activeTexture_));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer_));
        glBindVertexArray(GLuint(vertexArray_));
        glUseProgram(GLuint(program_));
        glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
        glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        // The read and draw bindings are restored apart, because binding GL_FRAMEBUFFER replaces
        // both and the caller may have had two different ones.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer_));
    }
    SavedGlState(const SavedGlState&) = delete;
    SavedGlState& operator=(const SavedGlState&) = delete;

    const std::array<GLint, 4>& viewport() const { return viewport_; }

private:
    // The constructor and destructor walk this list by index, so a switch added here is saved and
    // restored with no other change.
    static constexpr std::array<GLenum, 5> kSwitches = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST,
                                                        GL_STENCIL_TEST};
    GLint drawFramebuffer_ = 0, readFramebuffer_ = 0, program_ = 0, vertexArray_ = 0, arrayBuffer_ = 0;
    GLint activeTexture_ = 0, texture_ = 0, sampler_ = 0;
    // blend_ holds source and destination for colour, then for alpha, in the argument order of
    // glBlendFuncSeparate.
    std::array<GLint, 4> viewport_{}, scissor_{}, blend_{};
    std::array<GLint, 2> equation_{};
    std::array<GLfloat, 4> clearColour_{};
    std::array<GLboolean, 4> colourMask_{};
    GLboolean depthMask_ = GL_TRUE;
    std::array<GLboolean, kSwitches.size()> switches_{};
};

// The quad in target pixels; y grows downwards and lands on GL's -1 at the top, so
// the target's top row comes first. The texture's top row is GL's last (the movie
// was drawn with the usual flip), hence t = 1 at the quad's top.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
uniform vec2 viewport;
out vec2 uv;
void main() {
    uv = texCoord;
    gl_Position = vec4(position / viewport * 2.0 - 1.0, 0.0, 1.0);
}
)";
// Passes the texel on unchanged, so its colour must already be multiplied by alpha for the
// blending in drawOverlay().
constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D picture;
out vec4 colour;
void main() { colour = texture(picture, uv); }
)";

// Returns 0 when the source does not compile, after deleting the shader, so the caller has nothing
// to free.
GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

MovieRaster::~MovieRaster() { release(); }

bool MovieRaster::create(int width, int height) {
    // Runs before the state is saved: deleting a bound object resets its binding to 0, so the
    // saver cannot record a name that no longer exists.
    release();
    // Sizes from 1 to 8192 are accepted; after a refusal the raster stays empty, as the old
    // picture is already released.
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
    SavedGlState saved;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Only storage is reserved. The pixels are undefined until drawInto() has cleared or drawn
    // them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mipmaps. This texture has a single level and would be
    // incomplete without this setting.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    width_ = width;
    height_ = height;
    if (!complete || !makeQuad()) {
        // Frees whatever was made so far and sets the size back to 0, so a failed create() leaves
        // no half-built raster.
        release();
        return false;
    }
    return true;
}

// Builds the program and vertex layout that drawOverlay() uses. It leaves its vertex array and
// buffer bound and relies on the SavedGlState in create() to undo that. On failure it may leave
// program_ set, which create() then releases.
bool MovieRaster::makeQuad() {
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex && fragment) {
        program_ = glCreateProgram();
        glAttachShader(program_, vertex);
        glAttachShader(program_, fragment);
        glLinkProgram(program_);
    }
    // GL ignores a delete of 0, so a failed compile needs no test. Shaders attached to the program
    // live on until the program is deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    if (program_) glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    viewportLocation_ = glGetUniformLocation(program_, "viewport");
    samplerLocation_ = glGetUniformLocation(program_, "picture");
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // Room for four corners of four floats each: x, y, s, t. A corner takes 16 bytes and its
    // texture coordinates start at byte 8. The contents are written anew for each overlay.
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    return true;
}

// The names are set to 0 after deletion, so a second call does nothing; create() and the
// destructor both count on that.
void MovieRaster::release() {
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (program_) glDeleteProgram(program_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
    vertexBuffer_ = vertexArray_ = program_ = framebuffer_ = texture_ = 0;
    width_ = height_ = 0;
}

void MovieRaster::drawInto(const DirtyArea::Rect& area, bool seeThrough, const std::function<void()>& draw) {
    if (!exists()) return;
    // right is clamped to start at left, so the width cannot be negative. With width_ 100, an area
    // from 120 to 130 becomes 100 to 100 and is dropped as empty below.
    const int left = std::clamp(area.left, 0, width_), right = std::clamp(area.right, left, width_);
    const int top = std::clamp(area.top, 0, height_), bottom = std::clamp(area.bottom, top, height_);
    if (right == left || bottom == top) return;
    SavedGlState saved;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    glEnable(GL_SCISSOR_TEST);
    // The scissor box counts from the bottom: with height_ 200, rows 10 to 30 from the top become
    // y = 170 and a height of 20.
    glScissor(left, height_ - bottom, right - left, bottom - top);
    // glClear obeys the colour mask and the scissor box. Both must be set before it, so that the
    // four channels are cleared and pixels outside the area keep their earlier picture.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Alpha 0 lets the view behind show where the movie draws nothing; alpha 1 gives a black,
    // opaque ground.
    glClearColor(0, 0, 0, seeThrough ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (draw) draw();
}

// Draws into whichever framebuffer the caller has bound. Only the viewport's size is used, so x
// and y count from the viewport's own corner.
void MovieRaster::drawOverlay(int x, int y) {
    if (!exists()) return;
    SavedGlState saved;
    const auto& viewport = saved.viewport();
    if (viewport[2] <= 0 || viewport[3] <= 0) return;
    const float l = float(x), t = float(y), r = float(x + width_), b = float(y + height_);
    // Corners in strip order: top left, bottom left, top right, bottom right. A 64 by 32 picture
    // at (10, 20) runs from (10, 20) to (74, 52).
    const std::array<float, 16> vertices = {l, t, 0, 1, l, b, 0, 0, r, t, 1, 1, r, b, 1, 0};
    glUseProgram(program_);
    glUniform2f(viewportLocation_, float(viewport[2]), float(viewport[3]));
    glUniform1i(samplerLocation_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // A sampler left on unit 0 would override the filter and wrap settings of the texture.
    glBindSampler(0, 0);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices.data());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Colours are premultiplied; the target's own alpha stays as it is.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Returns the picture as tightly packed RGBA rows, top row first, or an empty vector when there is
// no raster.
std::vector<uint8_t> MovieRaster::readPixels() const {
    std::vector<uint8_t> pixels;
    if (!exists()) return pixels;
    SavedGlState saved;
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> upward(row * size_t(height_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows must be packed without gaps to fit the buffer. A width of 3 gives 12 bytes a row, which
    // an alignment of 8 would stretch to 16. SavedGlState does not cover this setting, so it is
    // put back by hand.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, upward.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    pixels.resize(upward.size());
    // GL delivers the bottom row first, so output row 0 is taken from row height_ - 1.
    for (int y = 0; y < height_; ++y)
        std::copy_n(upward.data() + size_t(height_ - 1 - y) * row, row, pixels.data() + size_t(y) * row);
    return pixels;
}

}  // namespace mv2::menuhost
