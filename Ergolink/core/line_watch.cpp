/*
 * Times a machine's silence and passes what is to be told on to the notices.
 */
#include "Ergolink/core/line_watch.h"

namespace ergolink {

void LineWatch::heard(uint32_t nowMs) {
    lastHeardMs_ = nowMs;
    notices_.heard();
}

bool LineWatch::quiet(uint32_t nowMs) {
    // Unsigned subtraction survives the wrap of the millisecond counter: 10 after 4294967290 gives
    // 16.
    const uint32_t silent = nowMs - lastHeardMs_;
    if (silent <= silenceMs_) return false;
    notices_.silent(silent);
    return true;
}

void LineWatch::refused(const std::string& what, const void* bytes, size_t count) {
    const std::string seen = count == 0 ? "nothing" : describeBytes(static_cast<const uint8_t*>(bytes), int(count));
    notices_.refused(what + ": " + seen);
}

}  // namespace ergolink
