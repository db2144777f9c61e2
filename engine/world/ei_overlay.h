#pragma once

#include "platform/clock/clock.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/immediate.h"
#include "platform/scene/texture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace mv2::video {
class VideoPlayer;
}

// A screen-aligned textured rectangle drawn over the 3D view: an image read as a
// texture (panel frame pieces, exhibit screens, the corner logo, the loading
// background, countdown digits), or a video file playing into a texture (the
// exhibit's companion video). Rectangles are screen pixels from the top left.
// A failed construction gives no overlay: callers test for null before every use.
class EIOverlay {
public:
    // The quad block: the rectangle and room for 100 quads of vertices (an overlay
    // uses the first four; the course-map panel its grid of quads), and the image.
    struct QuadBlock {
        mv2::gpu::Rect rect;
        std::array<mv2::gpu::Im2DVertex, 400> vertices{};
        mv2::scene::TexturePtr texture;  // null for videos
    };

    // An image overlay. A texture path that is not empty becomes the image path
    // first; with a texture name the texture is read (none: no overlay). A reciprocal
    // depth of 0 is taken from the camera's near clip distance.
    static std::unique_ptr<EIOverlay> Create(float reciprocalDepth, const mv2::gpu::Rect& rect, const char* textureName,
                                             const char* maskName, const char* texturePath, mv2::gpu::Camera* camera);
    // A video overlay; null when the file does not open as a video.
    static std::unique_ptr<EIOverlay> CreateFromVideo(float reciprocalDepth, const mv2::gpu::Rect& rect,
                                                      const char* fileName, mv2::gpu::Camera* camera,
                                                      mv2::Clock& clock = mv2::SystemClock::Instance());
    virtual ~EIOverlay();
    EIOverlay(const EIOverlay&) = delete;
    EIOverlay& operator=(const EIOverlay&) = delete;

    // Draws the overlay into the camera being updated; a video starts playing at its
    // first draw and shows the picture due.
    void Render();
    // Moves and sizes an image overlay; its vertex alpha goes back to opaque. Nothing
    // for a null rectangle or a video.
    void Resize(const mv2::gpu::Rect* rect);
    void SetAlpha(uint8_t value);
    // Holds another texture (the one held before is let go).
    void SetTexture(mv2::scene::TexturePtr texture);
    void PlayVideo();
    void StopVideo();

    bool isVideo() const { return player != nullptr; }
    const mv2::gpu::Rect& rect() const { return quad->rect; }

    std::unique_ptr<mv2::video::VideoPlayer> player;  // the video's decoder and texture
    uint8_t alpha = 255;
    std::unique_ptr<QuadBlock> quad;
    mv2::gpu::Camera* camera = nullptr;  // gives the reciprocal depth; not owned
    float reciprocalDepth = 0;
    bool ok = false;
    bool finished = false;  // the video has played to within 0.5 s of its end

protected:
    EIOverlay();  // out of line: the player's type is complete only there
    // Builds the image overlay part (Create's steps); false leaves it unusable.
    bool initImage(float reciprocal, const mv2::gpu::Rect& rect, const char* textureName, const char* maskName,
                   const char* texturePath, mv2::gpu::Camera* camera);
    // The size of a texel of the texture (the rectangle's size without one), at least 1.
    std::pair<float, float> texelSize() const;
    // Whether the image blends: some texel is not opaque, or the overlay is faded.
    bool blends() const { return textureHasAlpha_ || alpha < 255; }

private:
    bool fillQuad(float reciprocal, const mv2::gpu::Rect& rect, float texelWidth, float texelHeight);
    void placeVertices(const mv2::gpu::Rect& rect, float texelWidth, float texelHeight, uint8_t vertexAlpha);
    void renderImage(mv2::gpu::Immediate& immediate);
    void renderVideo(mv2::gpu::Immediate& immediate);
    bool textureHasAlpha_ = false;  // some texel is not opaque, so the image blends
};
