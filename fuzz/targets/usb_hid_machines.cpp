// Input reports of the USB HID machines: the sensor set's periods and the bikes'
// reference-protocol frames carried in reports.
#include "Ergolink/devices/hid/hid_bike_frames.h"
#include "Ergolink/devices/hid/hid_sensor_set.h"
#include "Ergolink/devices/reference/reference_frames.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ergolink;
    parseSensorSetReport(data, size);
    parseHidBikeIdentify(data, size);
    std::vector<uint8_t> held(data, data + size);
    if (const std::optional<std::string> frame = takeHidBikeFrame(held)) parseHidBikeData(*frame);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace ergolink;
    // A report as read: the report ID 0, then the frame.
    auto report = [](const std::string& frame) {
        Bytes r{0};
        r.insert(r.end(), frame.begin(), frame.end());
        r.resize(65, 0);
        return r;
    };
    std::string identify(1, kStx);
    identify += "001E00";
    AppendChar(identify, kEtx);
    AppendHexByte(identify, ReferenceChecksum(identify));
    std::string data(1, kStx);
    data += "0300A100C85A8C7F003";
    AppendChar(data, kEtx);
    AppendHexByte(data, ReferenceChecksum(data));
    return {Bytes{0, 0xE8, 0x03, 0x90, 0x01, 0x58, 0x02, 0xFF, 0x01}, report(identify), report(data), Bytes{0, kAck}};
}
