/*
 * Gathers the redraw requests of a control into one bounding rectangle until a draw marks it
 * clean.
 */
#include "platform/menuhost/dirty_area.h"

#include <algorithm>

namespace mv2::menuhost {

void DirtyArea::invalidate(const Rect& rect) {
    if (totallyDirty_) return;
    // After markClean rect_ still holds the area last drawn, so the first request replaces it
    // instead of joining it.
    if (clean_) {
        rect_ = rect;
        clean_ = false;
    } else {
        rect_.left = std::min(rect_.left, rect.left);
        rect_.top = std::min(rect_.top, rect.top);
        rect_.right = std::max(rect_.right, rect.right);
        rect_.bottom = std::max(rect_.bottom, rect.bottom);
    }
    // Touching the edge is still partial: right may equal width_.
    if (rect_.left < 0 || rect_.top < 0 || rect_.right > width_ || rect_.bottom > height_) invalidateTotally();
}

void DirtyArea::invalidateTotally() {
    rect_ = {0, 0, width_, height_};
    clean_ = false;
    totallyDirty_ = true;
}

void DirtyArea::markClean() {
    clean_ = true;
    totallyDirty_ = false;
}

void DirtyArea::resize(int width, int height) {
    width_ = width;
    height_ = height;
    invalidateTotally();
}

}  // namespace mv2::menuhost
