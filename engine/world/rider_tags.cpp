/*
 * Draws a floating name and speed tag over the other riders of a frame. DrawRiderTags picks the
 * riders and hands each to DrawRiderTag, which fades the tag by distance, projects it and stacks
 * it clear of earlier ones. The calls share tagPositions, so slots must come in ascending order,
 * with slot 0 first to empty it.
 */
#include "engine/core/mv2_game.h"
#include "engine/world/ei2d.h"
#include "engine/world/hud.h"
#include "engine/world/hud_formats.h"
#include "engine/world/hud_text.h"

#include <cmath>

void EI2D::DrawRiderTag(const mv2::gpu::Camera* view, int slot, const mv2::scene::V3d* riderPosition,
                        const mv2::scene::V3d* ownPosition, const char* name, std::optional<float> speed) {
    // This runs before the checks below, so a call for slot 0 with null positions still empties
    // the array.
    if (slot == 0) tagPositions.fill({});
    if (slot < 0 || slot >= kRows || !riderPosition || !ownPosition || !canvas_ || !brush) return;
    const float d = mv2::scene::length(*riderPosition - *ownPosition);
    const std::optional<uint8_t> alpha = mv2::world::TagAlpha(d);
    if (!alpha) return;
    float x = 0, y = 0;
    const mv2::scene::V3d anchor = *riderPosition + mv2::scene::V3d{0, mv2::world::TagLift(d), 0};
    if (!ProjectToScreen(view, anchor, &x, &y)) return;
    const _GameStruct* game = MV2Game::GetGameData();
    const std::string text = mv2::world::TagText(name, speed, game && game->MetricUnits);
    if (text.empty() || !listFont) return;

    // A tag that would cover an earlier one of this frame climbs above it.
    const float w = 1.1f * listFont->stringWidth(text, listHeight);
    // Screen y grows downwards here, so subtracting raises the tag: with a listHeight of 20, a tag
    // at y 95 over one at y 100 moves to 75.
    for (int earlier = 0; earlier < slot; ++earlier) {
        const Point2& other = tagPositions[static_cast<std::size_t>(earlier)];
        // An x of 0 marks a slot that drew no tag this frame.
        if (other.x == 0) continue;
        if (!(std::fabs(x - other.x) < w && std::fabs(y - other.y) < listHeight)) break;
        y -= listHeight;
    }
    // Stored after the climb, so later slots are compared with where this tag is really drawn.
    tagPositions[static_cast<std::size_t>(slot)] = {x, y};
    // The tag fades with its own colours; the layer's palette stays as it is.
    mv2::world::DrawShadowedText(*this, listFont, listHeight, text,
                                 {x - w / 2, static_cast<float>(screenHeight) - y, w, valueHeight},
                                 mv2::ui2d::Justify::Centre, mv2::world::WithAlpha(RiderColour(slot), *alpha));
}

void DrawRiderTags(EI2D& layer, const mv2::gpu::Camera& renderCamera, const EIHudFrame& frame) {
    const _GameStruct* game = MV2Game::GetGameData();
    MV2Game* engine = MV2Game::GetInstance();
    if (!game) return;
    const _PersonalDataStruct* personal = engine ? engine->PersonalData.get() : nullptr;
    const bool labels = personal && personal->PacerLabels, speeds = personal && personal->PacerSpeed;
    const EIHudRider* own = frame.Rider(game->OwnSlot);
    // The tags of the last frame go even when slot 0 has no rider.
    layer.DrawRiderTag(&renderCamera, 0, nullptr, nullptr, nullptr, std::nullopt);
    if (!labels && !speeds) return;
    for (int slot = 0; slot < EIHudFrame::kSlots && slot < game->NumBikes; ++slot) {
        const EIHudRider* rider = frame.Rider(slot);
        // Distances are measured from the own rider, so without one no tag is drawn.
        if (!rider || slot == game->OwnSlot || !own) continue;
        layer.DrawRiderTag(&renderCamera, slot, &rider->position, &own->position,
                           labels ? rider->name.c_str() : nullptr,
                           speeds ? std::optional<float>(rider->speed) : std::nullopt);
    }
}
