#include "platform/gpu/raster.h"

#include "platform/gpu/gl.h"

#include <algorithm>

namespace mv2::gpu {
namespace {
constexpr int kMaxSide = 8192;

bool isColour(RasterType type) { return type != RasterType::ZBuffer; }
}  // namespace

std::shared_ptr<Raster> Raster::create(int width, int height, RasterType type) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    auto raster = std::shared_ptr<Raster>(new Raster());
    raster->type_ = type;
    raster->rect_ = {0, 0, width, height};
    if (!raster->allocate()) return nullptr;
    return raster;
}

std::shared_ptr<Raster> Raster::createSubRaster(const std::shared_ptr<Raster>& parent, Rect rect) {
    if (!parent) return nullptr;
    const Rect& p = parent->rect_;
    // In 64 bits, so that a far-off rectangle cannot overflow on its way to the clip.
    const auto clip = [](long long v, int size) { return static_cast<int>(std::clamp<long long>(v, 0, size)); };
    const int x0 = clip(rect.x, p.w), y0 = clip(rect.y, p.h);
    const int x1 = clip(static_cast<long long>(rect.x) + rect.w, p.w);
    const int y1 = clip(static_cast<long long>(rect.y) + rect.h, p.h);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    auto raster = std::shared_ptr<Raster>(new Raster());
    raster->type_ = parent->type_;
    raster->parent_ = parent;
    raster->rect_ = {p.x + x0, p.y + y0, x1 - x0, y1 - y0};
    return raster;
}

Raster::~Raster() { release(); }

void Raster::release() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
    if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
    framebuffer_ = texture_ = renderbuffer_ = 0;
}

bool Raster::allocate() {
    if (isColour(type_)) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rect_.w, rect_.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        glGenRenderbuffers(1, &renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, rect_.w, rect_.h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    return glGetError() == GL_NO_ERROR;
}

bool Raster::resize(int width, int height) {
    if (parent_ || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    release();
    rect_ = {0, 0, width, height};
    return allocate();
}

unsigned Raster::glFramebuffer() const {
    const Raster& owner = top();
    if (!isColour(owner.type_)) return 0;
    if (!owner.framebuffer_) {
        glGenFramebuffers(1, &owner.framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, owner.framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, owner.texture_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    return owner.framebuffer_;
}

std::shared_ptr<scene::Image> Raster::readPixels() const {
    if (!isColour(type_)) return nullptr;
    auto image = scene::Image::create(rect_.w, rect_.h);
    if (!image) return nullptr;
    // Every raster keeps its top row first (the device's projection flips y), so
    // pixels come back in image order.
    GLint drawing = 0;  // a camera may be drawing: its target is put back afterwards
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
    glBindFramebuffer(GL_FRAMEBUFFER, glFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect_.x, rect_.y, rect_.w, rect_.h, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    return image;
}

bool Raster::setPixels(const scene::Image& image) {
    if (!isColour(type_) || image.width != rect_.w || image.height != rect_.h || !uploadable(image)) return false;
    glBindTexture(GL_TEXTURE_2D, glTexture());
    uploadImage(image, false, rect_.x, rect_.y);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

bool uploadable(const scene::Image& image) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return image.width >= 1 && image.height >= 1 && image.width <= largest && image.height <= largest &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

void uploadImage(const scene::Image& image, bool define, int x, int y) {
    // Rows go up top row first, so texture coordinate v 0 is the image's top, as stored files expect.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (define)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels.data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        image.pixels.data());
}

bool writeScreenshot(const Raster& raster, const std::string& path) {
    const auto image = raster.readPixels();
    return image && scene::writeImage(*image, path);
}

}  // namespace mv2::gpu
