#include "platform/gpu/render_states.h"

#include "platform/gpu/gl.h"

namespace mv2::gpu {

void RenderStates::apply() const {
    if (zTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    // Direct3D's comparisons run in GL's order from GL_NEVER.
    glDepthFunc(GL_NEVER + static_cast<GLenum>(zFunction) - 1);
    glDepthMask(zWrite ? GL_TRUE : GL_FALSE);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    // The device's projection turns the picture upside down to keep rasters top row
    // first, which turns the winding of every triangle round as well.
    glFrontFace(GL_CW);
    if (cull == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    if (depthBias != 0) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0, depthBias);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    glDepthRange(depthMin, depthMax);
}

}  // namespace mv2::gpu
