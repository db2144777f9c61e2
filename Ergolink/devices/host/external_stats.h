#pragma once

// Statistics pushed by a host program that measures the rider itself (device
// codes 99, 199, 399, 499). Nothing is opened and no polling loop runs; each
// push derives what the host did not give and stores the set.

#include "Ergolink/core/device_module.h"

namespace ergolink {

int ExternalStatsOpen();
// Called by ProcessExternalEquipStats after it wrote the pushed values into
// the record.
void ExternalStatsApply();

extern const DeviceModule kExternalStatsModule;

}  // namespace ergolink
