#include "platform/gpu/device.h"

namespace mv2::gpu {

std::unique_ptr<Device> Device::createHeadless(std::string* error) {
    auto device = std::unique_ptr<Device>(new Device());
    device->context_ = GlContext::headless(error);
    if (!device->context_) return nullptr;
    device->renderer_ = Renderer::create(error);
    if (!device->renderer_) return nullptr;
    device->immediate_ = Immediate::create(device->renderer_->textures(), error);
    if (!device->immediate_) return nullptr;
    // Without a display every size can be drawn; these are the sizes riders pick.
    device->modes_ = {{0, 0, 32, 0},
                      {800, 600, 16, video_mode_flag::Exclusive},
                      {640, 480, 32, video_mode_flag::Exclusive},
                      {800, 600, 32, video_mode_flag::Exclusive},
                      {1024, 768, 32, video_mode_flag::Exclusive},
                      {1280, 720, 32, video_mode_flag::Exclusive},
                      {1280, 1024, 32, video_mode_flag::Exclusive},
                      {1680, 1050, 32, video_mode_flag::Exclusive},
                      {1920, 1080, 32, video_mode_flag::Exclusive}};
    return device;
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
