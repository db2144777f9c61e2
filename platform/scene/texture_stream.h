#pragma once

#include "platform/scene/texture.h"

namespace mv2::scene {

class Stream;

// Our image chunk (width, height, 32 bits, RGBA rows from the top).
bool writeImageChunk(Stream& stream, const Image& image);
std::shared_ptr<Image> readImageChunk(Stream& stream);

// Our texture chunk: sampling settings, name, mask name and, when it has one, the image.
bool writeTextureChunk(Stream& stream, const Texture& texture);
TexturePtr readTextureChunk(Stream& stream);

}  // namespace mv2::scene
