/*
 * Drains every waiting datagram on the calling thread and answers each well-formed request to the
 * address it came from. The raw bytes are recorded before the check and the name before the reply
 * mode is looked at, so malformed and unanswered requests leave a trace too.
 */
#include "testing/online/availability_service.h"

#include <cstring>

namespace mv2::testing {

AvailabilityService::AvailabilityService() : socket_("127.0.0.1", 0), other_("127.0.0.1", 0) {}

void AvailabilityService::pump() {
    while (auto d = socket_.receive()) {
        raw_.push_back(d->bytes);
        const std::vector<uint8_t>& b = d->bytes;
        // The name runs from byte 5 to a NUL that must be the last byte.
        const bool wellFormed = b.size() >= 6 && b[0] == 0x09 && b[1] == 0 && b[2] == 0 && b[3] == 0 && b[4] == 0 &&
                                b.back() == 0 && std::memchr(b.data() + 5, 0, b.size() - 5) == &b.back();
        if (!wellFormed) {
            ++malformed_;
            continue;
        }
        const std::string name(reinterpret_cast<const char*>(b.data() + 5));
        requests_.push_back(name);
        if (reply_ == Reply::Silent) continue;
        const auto known = status_.find(name);
        // A game without a set status gets 0, neither down bit.
        const uint8_t status = known == status_.end() ? 0 : known->second;
        std::vector<uint8_t> answer = {0xFE, 0xFD, 0x09, 0, 0, 0, status};
        if (reply_ == Reply::WrongHeader) answer[2] = 0x08;
        // The byte lost is the status itself.
        if (reply_ == Reply::SixBytes) answer.pop_back();
        (reply_ == Reply::FromOtherPort ? other_ : socket_).sendTo(d->from, answer);
    }
}

}  // namespace mv2::testing
