/*
 * Lays the states an effect pass sets over a full set of render states; those the pass leaves
 * unset keep the base's values.
 */
#include "platform/gpu/render_states.h"

namespace mv2::gpu {

RenderStates PassStates::over(RenderStates base) const {
    const auto take = [](auto& field, const auto& value) {
        // Tests whether the optional holds a value, not the value itself, so a pass that sets
        // zWrite to false still overrides the base.
        if (value) field = *value;
    };
    take(base.zTest, zTest);
    take(base.zWrite, zWrite);
    take(base.blend, blend);
    take(base.zFunction, zFunction);
    take(base.srcBlend, srcBlend);
    take(base.destBlend, destBlend);
    take(base.blendOp, blendOp);
    take(base.cull, cull);
    take(base.alphaTestReference, alphaTestReference);
    take(base.depthBias, depthBias);
    take(base.slopeScaleDepthBias, slopeScaleDepthBias);
    take(base.colourWrite, colourWrite);
    return base;
}

bool PassStates::empty() const {
    return !zTest && !zWrite && !blend && !zFunction && !srcBlend && !destBlend && !blendOp && !cull &&
           !alphaTestReference && !depthBias && !slopeScaleDepthBias && !colourWrite;
}

}  // namespace mv2::gpu
