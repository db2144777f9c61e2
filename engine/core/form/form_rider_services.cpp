#include "engine/core/form/form_rider_services.h"

namespace {
FormRiderServices* g_services = nullptr;
}

FormRiderServices::~FormRiderServices() {
    if (g_services == this) g_services = nullptr;
}

FormRiderServices* FormRiderServices::Get() { return g_services; }

void FormRiderServices::Set(FormRiderServices* services) { g_services = services; }
