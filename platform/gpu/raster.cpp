/*
 * Allocates GPU pixel storage and keeps what is drawn in step with what is sampled or read. A
 * colour raster owns a texture, plus a multisampled renderbuffer when it has several samples; a
 * depth raster owns just a renderbuffer. bindForDrawing() marks the top raster as drawn, and the
 * next glTexture(), glReadFramebuffer() or finishDrawing() brings the texture up to date.
 * Sub-rasters own no GL objects and go through top() to the raster that does, using rect_ as their
 * window. Framebuffers are made on first use, which is why const methods change mutable fields.
 */
#include "platform/gpu/raster.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"

#include <algorithm>

namespace mv2::gpu {
namespace {
constexpr int kMaxSide = 8192;

bool isColour(RasterType type) { return type != RasterType::ZBuffer; }

struct Format {
    GLint internal;
    GLenum format, type;
    int channels;
};

Format glFormat(RasterFormat format) {
    switch (format) {
        case RasterFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT, 1};
        case RasterFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4};
        default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    }
}

// Counts level 0 and each halving of the longer side down to 1: 256 by 64 gives 9 levels, 5 by 3
// gives 3 (5, 2, 1).
int levelsFor(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

}  // namespace

std::shared_ptr<Raster> Raster::create(int width, int height, RasterType type, const RasterOptions& options) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    if (!isColour(type) && (options.mipmaps || options.format != RasterFormat::RGBA8)) return nullptr;
    auto raster = std::shared_ptr<Raster>(new Raster());
    raster->type_ = type;
    raster->options_ = options;
    // Clamped before the check below, so a mipmapped raster is refused only if several samples
    // remain after the device's limit is applied.
    raster->options_.samples = std::clamp(options.samples, 1, glLimits().maxSamples);
    if (raster->options_.samples > 1 && raster->options_.mipmaps) return nullptr;
    raster->rect_ = {0, 0, width, height};
    if (!raster->allocate()) return nullptr;
    return raster;
}

std::shared_ptr<Raster> Raster::createSubRaster(const std::shared_ptr<Raster>& parent, Rect rect) {
    if (!parent) return nullptr;
    const Rect& p = parent->rect_;
    // In 64 bits, so that a far-off rectangle cannot overflow on its way to the clip.
    const auto clip = [](long long v, int size) { return static_cast<int>(std::clamp<long long>(v, 0, size)); };
    // Both corners are clipped to the parent's size: {80, -10, 40, 30} in a 100 by 50 parent
    // becomes x 80 to 100 and y 0 to 20.
    const int x0 = clip(rect.x, p.w), y0 = clip(rect.y, p.h);
    const int x1 = clip(static_cast<long long>(rect.x) + rect.w, p.w);
    const int y1 = clip(static_cast<long long>(rect.y) + rect.h, p.h);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    auto raster = std::shared_ptr<Raster>(new Raster());
    raster->type_ = parent->type_;
    raster->parent_ = parent;
    // Adding the parent's own corner puts rect_ in the top raster's pixels, however deeply windows
    // are nested.
    raster->rect_ = {p.x + x0, p.y + y0, x1 - x0, y1 - y0};
    return raster;
}

Raster::~Raster() { release(); }

void Raster::release() {
    for (unsigned* fbo : {&framebuffer_, &resolveFramebuffer_})
        if (*fbo) glDeleteFramebuffers(1, fbo), *fbo = 0;
    deleteTexture(texture_);
    for (unsigned* rb : {&renderbuffer_, &multisample_})
        if (*rb) glDeleteRenderbuffers(1, rb), *rb = 0;
    // The depth attachment and its completeness belonged to the deleted framebuffer, so the next
    // bindForDrawing() has to establish them again.
    attachmentKnown_ = complete_ = drawn_ = false;
    attachedDepth_ = 0;
}

bool Raster::allocate() {
    const Format f = glFormat(options_.format);
    const int samples = options_.samples;
    if (isColour(type_)) {
        glGenTextures(1, &texture_);
        GlState::current().editTexture(GL_TEXTURE_2D, texture_);
        const int levels = options_.mipmaps ? levelsFor(rect_.w, rect_.h) : 1;
        // Each level gets storage, with sides halved but never below 1: 8 by 2 is followed by 4 by
        // 1, 2 by 1 and 1 by 1.
        for (int level = 0, w = rect_.w, h = rect_.h; level < levels;
             ++level, w = std::max(1, w / 2), h = std::max(1, h / 2))
            glTexImage2D(GL_TEXTURE_2D, level, f.internal, w, h, 0, f.format, f.type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, options_.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (samples > 1) {
            glGenRenderbuffers(1, &multisample_);
            glBindRenderbuffer(GL_RENDERBUFFER, multisample_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f.internal, rect_.w, rect_.h);
        }
    } else {
        glGenRenderbuffers(1, &renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        if (samples > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, rect_.w, rect_.h);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, rect_.w, rect_.h);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

bool Raster::resize(int width, int height) {
    if (parent_ || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    // type_ and options_ survive release(), so the new storage has the same format and sample
    // count; framebuffers are made again when next asked for.
    release();
    rect_ = {0, 0, width, height};
    return allocate();
}

unsigned Raster::glFramebuffer() const {
    const Raster& owner = top();
    if (!isColour(owner.type_)) return 0;
    if (!owner.framebuffer_) {
        GLint drawing = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
        glGenFramebuffers(1, &owner.framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, owner.framebuffer_);
        if (owner.multisample_)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, owner.multisample_);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, owner.texture_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    }
    return owner.framebuffer_;
}

// Leaves the framebuffer bound. It covers the whole top raster even for a sub-raster, so the
// caller has to keep drawing inside rect().
bool Raster::bindForDrawing(const Raster* depth) const {
    const Raster& owner = top();
    const unsigned fbo = glFramebuffer();
    if (!fbo) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const unsigned depthBuffer = depth ? depth->glRenderbuffer() : 0;
    // attachmentKnown_ is needed because a new framebuffer's attachedDepth_ of 0 looks the same as
    // drawing without depth, and the completeness check would then be skipped.
    if (!owner.attachmentKnown_ || owner.attachedDepth_ != depthBuffer) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        owner.attachedDepth_ = depthBuffer;
        owner.complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        owner.attachmentKnown_ = true;
    }
    if (owner.complete_) owner.drawn_ = true;
    return owner.complete_;
}

// Works on this object's own texture_, which a sub-raster lacks, so callers go through the top
// raster.
void Raster::makeMipmaps() const {
    GlState::current().editTexture(GL_TEXTURE_2D, texture_);
    glGenerateMipmap(GL_TEXTURE_2D);
}

void Raster::finishDrawing() const {
    const Raster& owner = top();
    if (!owner.drawn_) return;
    owner.drawn_ = false;
    if (owner.multisample_) {
        GLint drawing = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        // A scissor rectangle would cut the blit down to part of the raster.
        glDisable(GL_SCISSOR_TEST);
        const unsigned resolved = owner.resolveFramebuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, owner.framebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
        const int w = owner.rect_.w, h = owner.rect_.h;
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    // create() refuses mipmaps together with several samples, so one raster never needs both this
    // and the resolve.
    if (owner.options_.mipmaps) owner.makeMipmaps();
}

unsigned Raster::resolveFramebuffer() const {
    if (!resolveFramebuffer_) {
        GLint drawing = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
        glGenFramebuffers(1, &resolveFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    }
    return resolveFramebuffer_;
}

unsigned Raster::glReadFramebuffer() const {
    finishDrawing();
    const Raster& owner = top();
    // glReadPixels cannot read from a multisampled framebuffer, so the resolved one is handed out
    // instead.
    return owner.multisample_ ? owner.resolveFramebuffer() : glFramebuffer();
}

// For a sub-raster this is the whole top raster's texture, so sampling coordinates must allow for
// rect().
unsigned Raster::glTexture() const {
    finishDrawing();
    return top().texture_;
}

std::shared_ptr<scene::Image> Raster::readPixels() const {
    if (!isColour(type_)) return nullptr;
    auto image = scene::Image::create(rect_.w, rect_.h);
    if (!image) return nullptr;
    // Every raster keeps its top row first (the device's projection flips y), so
    // pixels come back in image order. Multisampled pixels are read once resolved.
    GLint drawing = 0;  // a camera may be drawing: its target is put back afterwards
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
    glBindFramebuffer(GL_FRAMEBUFFER, glReadFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect_.x, rect_.y, rect_.w, rect_.h, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    return image;
}

// GL fills in the channels a format lacks, so an R32F pixel of 2.5 comes back as 2.5, 0, 0, 1.
std::vector<float> Raster::readFloatPixels() const {
    if (!isColour(type_)) return {};
    std::vector<float> values(static_cast<std::size_t>(rect_.w) * static_cast<std::size_t>(rect_.h) * 4);
    GLint drawing = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
    glBindFramebuffer(GL_FRAMEBUFFER, glReadFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(rect_.x, rect_.y, rect_.w, rect_.h, GL_RGBA, GL_FLOAT, values.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    return values;
}

bool Raster::setPixels(const scene::Image& image) {
    if (!isColour(type_) || options().format != RasterFormat::RGBA8 || image.width != rect_.w ||
        image.height != rect_.h || !uploadable(image))
        return false;
    GlState::current().editTexture(GL_TEXTURE_2D, top().texture_);
    // Overwrites the existing storage at the raster's corner, so a sub-raster changes only its own
    // window.
    uploadImage(image, false, rect_.x, rect_.y);
    if (mipmapped()) top().makeMipmaps();
    return glGetError() == GL_NO_ERROR;
}

bool Raster::setPixels(std::span<const float> values) {
    if (!isColour(type_) || options().format == RasterFormat::RGBA8) return false;
    const Format f = glFormat(options().format);
    // The span must match exactly, because GL reads as many values as the size calls for: 16 by 16
    // takes 256 for R32F and 1024 for RGBA32F.
    if (values.size() != static_cast<std::size_t>(rect_.w) * static_cast<std::size_t>(rect_.h) * f.channels)
        return false;
    GlState::current().editTexture(GL_TEXTURE_2D, top().texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect_.x, rect_.y, rect_.w, rect_.h, f.format, f.type, values.data());
    if (mipmapped()) top().makeMipmaps();
    return glGetError() == GL_NO_ERROR;
}

bool uploadable(const scene::Image& image) {
    const int largest = glLimits().maxTextureSize;
    // GL reads width * height * 4 bytes whatever the vector holds, so the length must agree: 2 by
    // 3 needs 24. The product is taken in std::size_t, so large sides do not overflow an int.
    return image.width >= 1 && image.height >= 1 && image.width <= largest && image.height <= largest &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

void uploadImage(const scene::Image& image, bool define, int x, int y) {
    // Rows go up top row first, so texture coordinate v 0 is the image's top, as stored files expect.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Defining replaces level 0 and ignores x and y; the other path needs level 0 to exist and to
    // be large enough for the image at (x, y).
    if (define)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels.data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        image.pixels.data());
}

bool writeScreenshot(const Raster& raster, const std::string& path) {
    const auto image = raster.readPixels();
    // A depth raster gives no image, so the result is false before any file is written.
    return image && scene::writeImage(*image, path);
}

}  // namespace mv2::gpu
