/*
 * Decodes a PNG into RGBA pixels and shows a crop of them in one of two ways: handed to a dialog
 * control, which draws it later, or drawn at once into a window through a short-lived GL context.
 * Both read the same pixels and crop fractions.
 */
#include "mainapp/src/frame/picture.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_context.h"
#include "platform/scene/image.h"
#include "platform/window/dialog.h"
#include "platform/window/window_api.h"

#include <cmath>
#include <memory>
#include <utility>

namespace mv2::mainapp {

CGdiPlusPicture::CGdiPlusPicture() = default;
CGdiPlusPicture::~CGdiPlusPicture() = default;

// The members change only after the decoding has succeeded, so a bad file leaves the old picture
// whole.
bool CGdiPlusPicture::SetImageData(const std::vector<uint8_t>& bytes) {
    const std::shared_ptr<mv2::scene::Image> image = mv2::scene::decodePng(bytes);
    if (!image) return false;
    pixels_ = image->pixels;
    width_ = image->width;
    height_ = image->height;
    return true;
}

// Empty pixels are what hasImage() tests. The crop stays and applies to the next picture.
void CGdiPlusPicture::Clear() {
    pixels_.clear();
    width_ = height_ = 0;
}

// The crop is held as fractions, not pixels, so it can be set before the picture and survives a
// change of picture size.
void CGdiPlusPicture::SetCrop(float left, float top, float width, float height) {
    cropLeft_ = left;
    cropTop_ = top;
    cropWidth_ = width;
    cropHeight_ = height;
}

// Without an image the default DialogPicture is sent, which clears the control.
bool CGdiPlusPicture::PaintInto(mv2::window::Dialog& dialog, int control) const {
    mv2::window::DialogPicture picture;
    if (hasImage()) {
        picture.width = width_;
        picture.height = height_;
        picture.rgba = pixels_;
        picture.crop[0] = cropLeft_;
        picture.crop[1] = cropTop_;
        picture.crop[2] = cropWidth_;
        picture.crop[3] = cropHeight_;
    }
    return dialog.setPicture(control, std::move(picture));
}

bool CGdiPlusPicture::PaintInto(mv2::window::HWND window) {
    if (!hasImage()) return false;
    mv2::window::WindowSystem* system = mv2::window::WindowSystem::of(window);
    SDL_Window* sdl = system ? system->sdlWindow(window) : nullptr;
    if (!sdl) return false;
    // A context for this paint only: none is left current, or bound to a window that
    // goes, when the engine makes its own.
    std::unique_ptr<mv2::gpu::GlContext> context = mv2::gpu::GlContext::createOnWindow(sdl);
    if (!context || !context->makeCurrent()) return false;
    const auto [targetWidth, targetHeight] = context->drawableSize();

    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Four bytes a pixel keep each row a multiple of four, as GL's default unpack alignment needs,
    // so the rows need no padding.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The picture's rows run from the top and the window's from the bottom: the
    // crop is turned over on its way.
    const int x0 = static_cast<int>(std::lround(width_ * cropLeft_));
    // For a picture 200 high with top 0.25 and height 0.5, y0 is 50 and y1 is 150.
    const int y0 = static_cast<int>(std::lround(height_ * cropTop_));
    const int x1 = x0 + static_cast<int>(std::lround(width_ * cropWidth_));
    const int y1 = y0 + static_cast<int>(std::lround(height_ * cropHeight_));
    // The target runs from targetHeight down to 0, so source row y0 lands at the window's top
    // edge. The crop fills the whole window, and its proportions change when the window's differ.
    glBlitFramebuffer(x0, y0, x1, y1, 0, targetHeight, targetWidth, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    context->present();
    // Waits for the drawing to complete before the context is destroyed on return.
    glFinish();
    return true;
}

}  // namespace mv2::mainapp
