/*
 * Keeps the process-wide registry choices in one instance, built on first use.
 */
#include "engine/core/registry_state.h"

#include "engine/core/registry_layout.h"

namespace mv2::core {

RegistryState& registryState() {
    static RegistryState state{0, {}, kEquipmentKey, {}};
    return state;
}

}  // namespace mv2::core
