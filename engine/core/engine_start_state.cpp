/*
 * Builds the one shared start record on the first call.
 */
#include "engine/core/engine_start_state.h"

namespace mv2::core {

EngineStartState& engineStart() {
    static EngineStartState state;
    return state;
}

}  // namespace mv2::core
