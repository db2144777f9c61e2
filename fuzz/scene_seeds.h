#pragma once

// Seeds of the scene-stream targets: the bytes the scene layer's own writers give
// for the models and courses coursegen makes.

#include "fuzz/fuzz_target.h"
#include "platform/scene/stream.h"
#include "platform/scene/texture.h"

#include <functional>

namespace mv2::fuzz {

inline Bytes written(const std::function<bool(scene::Stream&)>& write) {
    scene::MemoryWriteStream out;
    write(out);
    return out.take();
}

// Materials name their textures; the search for those on disk is the file-system
// layer's business, not the stream reader's, and costs a hundred times the read.
inline void keepTexturesOffDisk() {
    static const bool once = [] {
        scene::setTextureReadCallback([](std::string_view, std::string_view) { return scene::TexturePtr(); });
        return true;
    }();
    (void)once;
}

}  // namespace mv2::fuzz
