#include "platform/gpu/device.h"

#include "platform/gpu/gl.h"

namespace mv2::gpu {

bool Device::finishCreation(std::string* error) {
    renderer_ = Renderer::create(error);
    if (!renderer_) return false;
    immediate_ = Immediate::create(renderer_->textures(), error);
    if (!immediate_) return false;
    // GLSL 3.30 does all that shader model 3 did.
    caps_.vertexShaderVersion = caps_.pixelShaderVersion = 3.0f;
    float anisotropy = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    caps_.maxAnisotropy = glGetError() == GL_NO_ERROR ? static_cast<int>(anisotropy) : 1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps_.maxTextureSize);
    // Every size can be drawn into rasters; these are the sizes riders pick.
    modes_ = {{0, 0, 32, 0},
              {800, 600, 16, video_mode_flag::Exclusive},
              {640, 480, 32, video_mode_flag::Exclusive},
              {800, 600, 32, video_mode_flag::Exclusive},
              {1024, 768, 32, video_mode_flag::Exclusive},
              {1280, 720, 32, video_mode_flag::Exclusive},
              {1280, 1024, 32, video_mode_flag::Exclusive},
              {1680, 1050, 32, video_mode_flag::Exclusive},
              {1920, 1080, 32, video_mode_flag::Exclusive}};
    return true;
}

std::unique_ptr<Device> Device::createHeadless(std::string* error) {
    auto device = std::unique_ptr<Device>(new Device());
    device->context_ = GlContext::headless(error);
    if (!device->context_ || !device->finishCreation(error)) return nullptr;
    return device;
}

std::unique_ptr<Device> Device::createWindowed(const std::string& title, int width, int height, bool fullScreen,
                                               std::string* error) {
    auto device = std::unique_ptr<Device>(new Device());
    device->ownedContext_ = GlContext::createWindowed(title, width, height, fullScreen, error);
    device->context_ = device->ownedContext_.get();
    if (!device->context_ || !device->finishCreation(error)) return nullptr;
    return device;
}

void Device::showRaster(const Raster& raster) {
    const auto [w, h] = context_->drawableSize();
    if (context_->isHeadless() || w == 0 || h == 0) return;
    // Rasters keep their top row first; the window's framebuffer counts from the bottom.
    const Rect& r = raster.rect();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, raster.glFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context_->present();
}

std::string Device::subSystemName(int index) const {
    if (index != 0) return {};
    return context_->renderer();
}

bool Device::selectVideoMode(int index) {
    if (index < 0 || index >= static_cast<int>(modes_.size())) return false;
    currentMode_ = index;
    return true;
}

}  // namespace mv2::gpu
