/*
 * Holds the process-wide services pointer without owning it; a dying object unregisters itself
 * only if still current.
 */
#include "engine/world/engine_services.h"

namespace {

EIEngineServices* registered = nullptr;

}  // namespace

EIEngineServices::~EIEngineServices() {
    if (registered == this) registered = nullptr;
}

EIEngineServices* EIEngineServices::Get() { return registered; }

void EIEngineServices::Set(EIEngineServices* services) { registered = services; }
