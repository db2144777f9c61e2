#include "Ergolink/core/library_clock.h"

#include "platform/serial/serial_port.h"

#include <atomic>

namespace ergolink {

namespace {
std::atomic<mv2::Clock*> g_clock{nullptr};
}

mv2::Clock& libraryClock() {
    mv2::Clock* clock = g_clock.load();
    return clock ? *clock : mv2::SystemClock::Instance();
}

void setLibraryClock(mv2::Clock* clock) {
    g_clock.store(clock);
    // The ports' read and write time-outs follow the same clock.
    mv2::serial::setWaitClock(clock);
}

}  // namespace ergolink
