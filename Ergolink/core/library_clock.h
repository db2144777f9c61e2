#pragma once

#include "platform/clock/clock.h"

namespace ergolink {

// The clock behind the multimedia timer and every sleep of the library. Tests
// install a fake clock so that polling passes and time-outs run at once.
mv2::Clock& libraryClock();
// Null restores the system clock. The serial ports' waits follow the same
// clock (mv2::serial::setWaitClock).
void setLibraryClock(mv2::Clock* clock);

}  // namespace ergolink
