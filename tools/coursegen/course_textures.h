#pragma once

#include "platform/scene/image.h"

#include <memory>

namespace mv2::coursegen {

// Small textures drawn in code, the same on every run.
std::shared_ptr<scene::Image> grassImage();
std::shared_ptr<scene::Image> roadImage();
std::shared_ptr<scene::Image> skyImage();
std::shared_ptr<scene::Image> lightmapImage();
std::shared_ptr<scene::Image> solidImage(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace mv2::coursegen
