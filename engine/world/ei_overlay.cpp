/*
 * Draws a flat textured rectangle over the view, fed either by a still image or by a video player.
 * The two factories build the quad block, settle its depth and corner vertices, and return null
 * when the depth, a named texture or the video cannot be had, so an overlay they hand out has a
 * quad and its ok flag set. Render then goes by what the overlay holds: the player first, else the
 * texture, else nothing. Image vertices are stored ready to draw and rewritten by Resize and
 * SetAlpha, while a video takes its alpha from the field at each draw.
 */
#include "engine/world/ei_overlay.h"

#include "engine/core/native_paths.h"
#include "engine/world/immediate_2d.h"
#include "platform/video/video_player.h"

#include <algorithm>

namespace {

using mv2::gpu::Immediate;
using mv2::world::Saved2DStates;

// Looks at every fourth byte, the alpha of a four-byte texel, and stops at the first that is not
// 255. An opaque image is read to its end, so the answer is kept in textureHasAlpha_ instead of
// being worked out at each draw.
bool anyTranslucentTexel(const mv2::scene::TexturePtr& texture) {
    if (!texture || !texture->image()) return false;
    const auto& pixels = texture->image()->pixels;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        if (pixels[i] != 255) return true;
    return false;
}

}  // namespace

EIOverlay::EIOverlay() = default;

EIOverlay::~EIOverlay() {
    if (player) player->stop();
}

bool EIOverlay::fillQuad(float reciprocal, const mv2::gpu::Rect& r, float texelWidth, float texelHeight) {
    // A depth given by the caller wins; 0 asks for the near clip plane, so a near clip of 0.5
    // gives 2. Without a camera or a positive near clip the value stays 0 and the method fails
    // before it touches the quad.
    if (reciprocal == 0 && camera && camera->nearClip > 0) reciprocal = 1.0f / camera->nearClip;
    if (reciprocal == 0) return false;
    reciprocalDepth = reciprocal;
    quad->rect = r;
    placeVertices(r, texelWidth, texelHeight, 255);
    return true;
}

void EIOverlay::placeVertices(const mv2::gpu::Rect& r, float tw, float th, uint8_t vertexAlpha) {
    // The corners in the order (x, y + h), (x + w, y + h), (x + w, y), (x, y), sampled
    // half a texel in from the edges so the image does not bleed at its border.
    const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
    const float x1 = x0 + static_cast<float>(r.w), y1 = y0 + static_cast<float>(r.h);
    // For a texture 256 texels wide, u runs from about 0.00195 to 0.99805. Neither size may be 0
    // here; at 1 both ends meet at 0.5, the middle of the single texel.
    const float u0 = 0.5f / tw, u1 = 1 - 0.5f / tw, vTop = 0.5f / th, vBottom = 1 - 0.5f / th;
    const mv2::scene::RGBA white{255, 255, 255, vertexAlpha};
    auto& v = quad->vertices;
    v[0] = {x0, y1, white, u0, vBottom};
    v[1] = {x1, y1, white, u1, vBottom};
    v[2] = {x1, y0, white, u1, vTop};
    v[3] = {x0, y0, white, u0, vTop};
}

std::unique_ptr<EIOverlay> EIOverlay::Create(float reciprocal, const mv2::gpu::Rect& r, const char* textureName,
                                             const char* maskName, const char* texturePath, mv2::gpu::Camera* cam) {
    // The constructor is protected, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<EIOverlay> overlay(new EIOverlay());
    if (!overlay->initImage(reciprocal, r, textureName, maskName, texturePath, cam)) return nullptr;
    return overlay;
}

bool EIOverlay::initImage(float reciprocal, const mv2::gpu::Rect& r, const char* textureName, const char* maskName,
                          const char* texturePath, mv2::gpu::Camera* cam) {
    camera = cam;
    quad = std::make_unique<QuadBlock>();
    if (texturePath && *texturePath) {
        char* native = AllocNativePath(texturePath, 0);
        if (native) mv2::scene::setImagePath(native);
        FreeNativePath(native);
    }
    // texelSize falls back on this rectangle when there is no texture, so it must be set before
    // that call, although fillQuad stores it again.
    quad->rect = r;
    if (textureName && *textureName) {
        quad->texture = mv2::scene::readTexture(textureName, maskName ? maskName : "");
        if (!quad->texture) return false;
        textureHasAlpha_ = anyTranslucentTexel(quad->texture);
    }
    const auto [texelWidth, texelHeight] = texelSize();
    if (!fillQuad(reciprocal, r, texelWidth, texelHeight)) return false;
    ok = true;
    return true;
}

std::pair<float, float> EIOverlay::texelSize() const {
    float tw = static_cast<float>(quad->rect.w), th = static_cast<float>(quad->rect.h);
    if (quad->texture && quad->texture->image()) {
        tw = static_cast<float>(quad->texture->image()->width);
        th = static_cast<float>(quad->texture->image()->height);
    }
    // A rectangle of no size has no texels to sample between.
    return {std::max(tw, 1.0f), std::max(th, 1.0f)};
}

std::unique_ptr<EIOverlay> EIOverlay::CreateFromVideo(float reciprocal, const mv2::gpu::Rect& r, const char* fileName,
                                                      mv2::gpu::Camera* cam, mv2::Clock& clock) {
    if (!fileName || !*fileName) return nullptr;
    std::unique_ptr<EIOverlay> overlay(new EIOverlay());
    overlay->camera = cam;
    overlay->quad = std::make_unique<QuadBlock>();
    // The texel size only has to be above 0 here, since the coordinates it yields are replaced
    // just below.
    if (!overlay->fillQuad(reciprocal, r, static_cast<float>(std::max(r.w, 1)), static_cast<float>(std::max(r.h, 1))))
        return nullptr;
    // A video shows whole: its texture coordinates run edge to edge.
    auto& v = overlay->quad->vertices;
    // Corners 0 and 3 are the left side and 1 and 2 the right; 2 and 3 are the top and 0 and 1 the
    // bottom.
    v[0].u = v[3].u = 0, v[1].u = v[2].u = 1;
    v[2].v = v[3].v = 0, v[0].v = v[1].v = 1;
    overlay->player = mv2::video::VideoPlayer::open(fileName, clock);
    if (!overlay->player) return nullptr;
    overlay->ok = true;
    return overlay;
}

void EIOverlay::Render() {
    Immediate* immediate = mv2::world::CurrentImmediate();
    if (!immediate || !quad) return;
    if (player)
        renderVideo(*immediate);
    else if (quad->texture)
        renderImage(*immediate);
}

void EIOverlay::renderImage(Immediate& immediate) {
    Saved2DStates saved(immediate);
    immediate.states2D.zTest = immediate.states2D.zWrite = false;
    // Vertex alpha stays off; an image with transparent texels, or one faded by its
    // alpha, still blends as the texture's own alpha made it do.
    immediate.states2D.blend = blends();
    immediate.sampler = mv2::gpu::SamplerState::clamped(mv2::gpu::TextureFilter::Point);
    immediate.render2D(mv2::gpu::PrimitiveType::TriFan, std::span(quad->vertices.data(), 4), quad->texture);
}

void EIOverlay::renderVideo(Immediate& immediate) {
    using State = mv2::video::VideoPlayer::State;
    // The draw itself starts a stopped player, so a Render after StopVideo plays the video again.
    if (player->state() == State::Stopped) player->play();
    player->update();
    const int64_t duration = player->durationMs();
    // A clip of 10000 ms counts as finished from 9500 ms on; with a duration of 0 or less only the
    // Ended state tells. The test comes before the raster check, so it also runs on draws that
    // have no picture to show.
    if (player->state() == State::Ended || (duration > 0 && player->positionMs() >= duration - 500)) finished = true;
    if (!player->raster()) return;
    Saved2DStates saved(immediate);
    immediate.states2D.zTest = false;
    immediate.states2D.blend = true;
    immediate.sampler = mv2::gpu::SamplerState::clamped(mv2::gpu::TextureFilter::Linear);
    // The alpha goes into a copy of the vertices, which leaves the stored ones as they were.
    auto corners = quad->vertices;
    for (int i = 0; i < 4; ++i) corners[static_cast<std::size_t>(i)].colour = {255, 255, 255, alpha};
    immediate.render2D(mv2::gpu::PrimitiveType::TriFan, std::span(corners.data(), 4), *player->raster());
}

void EIOverlay::Resize(const mv2::gpu::Rect* r) {
    if (!r || player || !quad) return;
    quad->rect = *r;
    const auto [tw, th] = texelSize();
    placeVertices(*r, tw, th, 255);
}

void EIOverlay::SetAlpha(uint8_t value) {
    // The field decides whether an image blends and how faded a video is drawn; the vertex colours
    // below carry the same value for images.
    alpha = value;
    if (!quad) return;
    for (int i = 0; i < 4; ++i) quad->vertices[static_cast<std::size_t>(i)].colour = {255, 255, 255, value};
}

void EIOverlay::SetTexture(mv2::scene::TexturePtr texture) {
    if (!quad) return;
    quad->texture = std::move(texture);
    textureHasAlpha_ = anyTranslucentTexel(quad->texture);
}

void EIOverlay::PlayVideo() {
    // A video that has ended is not in the Stopped state, so this does not start it over.
    if (player && player->state() == mv2::video::VideoPlayer::State::Stopped) player->play();
}

void EIOverlay::StopVideo() {
    if (player && player->state() == mv2::video::VideoPlayer::State::Playing) player->stop();
}
