// CSAFE replies (rowers, SportsArt and the LAT trainer read theirs with the same
// frame code): frames taken from the received bytes, un-stuffed, checked and
// walked, with their fields' values and speed units.
#include "Ergolink/devices/csafe/csafe_frame.h"
#include "Ergolink/devices/csafe/csafe_module.h"
#include "Ergolink/devices/lat/lat_trainer.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ergolink::csafe;
    Bytes received(data, data + size);
    while (auto frame = takeFrame(received)) {
        const auto reply = parseReply(*frame);
        if (!reply) continue;
        for (const Field& field : reply->fields) {
            const auto value = fieldValue16(field);
            if (value && field.data.size() >= 3) {
                ergolink::csafeSpeedMph(*value, field.data[2]);
                ergolink::latSpeedMph(*value, field.data[2]);
            }
        }
        reply->find(kGetPower);
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace ergolink::csafe;
    // Replies as a machine sends them: status, then answered commands (code, count, data).
    Bytes speed = buildFrame({0x05, kGetSpeed, 3, 0x2C, 0x01, 0x30});
    const Bytes power = buildFrame({0x05, kGetPower, 3, 0xF2, 0x00, 0x58, kGetCadence, 3, 85, 0, 0x54});
    const Bytes status = buildFrame({0x81});
    speed.insert(speed.end(), power.begin(), power.end());
    return {speed, status, longCommand(kSetGrade, {0x32, 0x00, 0x4A})};
}
