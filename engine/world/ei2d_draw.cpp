/*
 * Draws the loading status and the statistic labels and values, and turns world points into screen
 * pixels. Text goes to the canvas in the pixel coordinates set up by the layout. The statistic
 * lines choose their place by the current HUDMode, from the columns and row widths measured
 * earlier, and go through flow, which right-justifies them in whatever colour the brush holds. The
 * render states belong to the current engine's device and are not put back here.
 */
#include "engine/core/mv2_game.h"
#include "engine/world/ei2d.h"
#include "engine/world/render_engine.h"

namespace {

mv2::gpu::Immediate* currentImmediate() {
    mv2::world::RenderEngine* engine = mv2::world::RenderEngine::current();
    mv2::gpu::Device* device = engine ? engine->device() : nullptr;
    return device ? &device->immediate() : nullptr;
}

// The display layout: 0 a list at the right, 1 columns along the bottom; others draw no lines.
int hudMode() {
    const _GameStruct* game = MV2Game::GetGameData();
    return game ? game->HUDMode : -1;
}

}  // namespace

void EI2D::Set2DRenderStates() {
    mv2::gpu::Immediate* immediate = currentImmediate();
    if (!immediate) return;
    // Turning off the depth test and depth write lets flat shapes cover the 3D view whatever its
    // depth, and blending makes their alpha count.
    immediate->states2D.zTest = immediate->states2D.zWrite = false;
    immediate->states2D.blend = true;
    immediate->sampler = mv2::gpu::SamplerState::clamped(mv2::gpu::TextureFilter::Linear);
}

void EI2D::flow(const mv2::ui2d::Font* font, const char* text, float height, float x, float y, float w, float h) {
    if (!font || !text || !brush) return;
    canvas_->flowText(*font, text, height, x, y, w, h, mv2::ui2d::Justify::Right, *brush);
}

void EI2D::DrawLoadingScreenStatus(int percent, const char* text) {
    if (!canvas_ || !brush || !labelFont) return;
    Set2DRenderStates();
    canvas_->push();
    canvas_->setIdentity();
    const int W = screenWidth, H = screenHeight;
    // Positions scale from a height of 480 in whole pixels: a screen 768 high puts the text at
    // 128.
    const float textY = static_cast<float>(H * 80 / 480);
    brush->setRGBA(colourWhite);
    canvas_->flowText(*labelFont, text ? text : "", labelHeight, 0, textY, static_cast<float>(W), labelHeight,
                      mv2::ui2d::Justify::Centre, *brush);
    // The bar's groove, and its fill for 1 to 100 percent.
    const float lineY = textY - labelHeight;
    const int left = W / 6;
    mv2::ui2d::Path groove;
    groove.moveTo(static_cast<float>(left), lineY);
    groove.lineTo(static_cast<float>(W - left), lineY);
    brush->setRGBA(colourWhite);
    // The size is cut to whole pixels twice: a height of 768 gives 25, then 12. The fill below
    // takes 2 off before halving, which gives 11, so the groove shows around it.
    brush->width = static_cast<float>(H * 16 / 480 / 2);
    canvas_->stroke(groove, *brush);
    // Any percentage outside 1 to 100, zero included, leaves the empty groove.
    if (percent >= 1 && percent <= 100) {
        mv2::ui2d::Path fill;
        fill.moveTo(static_cast<float>(left + 1), lineY);
        // Multiplying before dividing keeps small percentages from being cut to zero. With a width
        // of 1024, left is 170 and the fill runs from 171 to 512 at 50 percent and to 853 at 100,
        // one pixel inside the groove's end.
        fill.lineTo(static_cast<float>(left + 1 + (W - 2 * left - 2) * percent / 100), lineY);
        brush->setRGBA(colourBlue);
        brush->width = static_cast<float>((H * 16 / 480 - 2) / 2);
        canvas_->stroke(fill, *brush);
    }
    canvas_->pop();
}

void EI2D::DrawStatLabel(const char* text, int row) {
    const float lineStepF = lineStep;
    switch (hudMode()) {
        case 0: {
            // Row 1 is the top line. With a height of 768 and a lineStep of 17 its bottom lies at
            // 768 - 17 - 4.25 = 746.75. The box ends at valueX, so labels line up against the
            // value column.
            const float bottom =
                static_cast<float>(screenHeight) - lineStepF * static_cast<float>(row) - lineStepF * 0.25f;
            flow(labelFont, text, labelHeight, 0, bottom, valueX, labelHeight);
            break;
        }
        case 1: {
            if (row < 1 || row > kRows) return;
            const StatRow& r = statRows[static_cast<std::size_t>(row - 1)];
            // Rows fill a column from the top down: with a lineStep of 17, rows 1, 2 and 3 sit at
            // 42, 25 and 8, and row 4 is back at 42 in the next column.
            const float bottom = static_cast<float>(2 - (row - 1) % 3) * lineStepF + 8;
            flow(labelFont, text, labelHeight, r.x, bottom, r.labelWidth, labelHeight);
            break;
        }
        default: break;
    }
}

void EI2D::DrawStatValue(const char* text, int row) {
    const float lineStepF = lineStep;
    switch (hudMode()) {
        case 0: {
            const float bottom =
                static_cast<float>(screenHeight) - lineStepF * static_cast<float>(row) - lineStepF * 0.25f;
            // Values end 15 pixels short of the screen's right edge.
            flow(valueFont, text, valueHeight, 0, bottom, static_cast<float>(screenWidth - 15), valueHeight);
            break;
        }
        case 1: {
            if (row < 1 || row > kRows) return;
            const StatRow& r = statRows[static_cast<std::size_t>(row - 1)];
            const float bottom = static_cast<float>(2 - (row - 1) % 3) * lineStepF + 8;
            // The value's box begins where the label's box ends, so both must use the same row
            // entry.
            flow(valueFont, text, valueHeight, r.x + r.labelWidth, bottom, r.valueWidth, labelHeight);
            break;
        }
        default: break;
    }
}

// The outputs are written only on success, and either may be null.
bool EI2D::ProjectToScreen(const mv2::gpu::Camera* view, mv2::scene::V3d point, float* x, float* y) const {
    if (!camera || !view || !view->raster) return false;
    const mv2::scene::V3d p = mv2::scene::transformPoint(point, view->viewMatrix());
    const _CourseDataStruct* course = MV2Game::GetCourseData();
    // Without course data the back plane is 0, and every point fails the depth test.
    const float backPlane = course ? static_cast<float>(course->BackClipPlane) : 0;
    // Written as a negated condition so that a NaN depth is refused too; the lower bound also
    // keeps the divisions below away from zero.
    if (!(p.z > 0.1f && p.z < backPlane)) return false;
    // The view matrix must bring visible points to x / z between 0 and 1. On a raster 800 wide, x
    // 2 at z 4 lands at 400.
    const float px = static_cast<float>(view->raster->width()) * p.x / p.z;
    const float py = static_cast<float>(view->raster->height()) * p.y / p.z;
    if (!(px > 0 && px < static_cast<float>(view->raster->width()) && py > 0 &&
          py < static_cast<float>(view->raster->height())))
        return false;
    if (x) *x = px;
    if (y) *y = py;
    return true;
}
