// Computrainer frames: resynchronised on the byte stream, checked and decoded, for each model code.
#include "Ergolink/devices/computrainer/computrainer_protocol.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ergolink;
    for (int code : {kComputrainerX41, kComputrainerPC1, kComputrainer4543}) {
        std::size_t at = 0;
        const auto readByte = [&](std::uint8_t& byte) {
            if (at >= size) return false;
            byte = data[at++];
            return true;
        };
        ComputrainerFrame frame{};
        bool hasCadence = false, hasHeartRate = false;
        ComputrainerValues values;
        // As the polling loop reads: seven bytes a frame, slid along the stream when they are no frame.
        for (;;) {
            bool whole = true;
            for (std::uint8_t& byte : frame) whole = whole && readByte(byte);
            if (!whole) break;
            if (!IsValidComputrainerFrame(code, frame) && !ResynchroniseComputrainerFrame(code, frame, readByte)) break;
            ApplyComputrainerSensorPresence(frame, hasCadence, hasHeartRate);
            DecodeComputrainerFrame(code, frame, hasCadence, hasHeartRate, false, values);
        }
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace ergolink;
    // The command frames a host sends have the frame shape the machine's reports share.
    Bytes stream;
    for (int code : {kComputrainerX41, kComputrainer4543})
        for (const auto& frame : ComputrainerCommandTable(code, ComputrainerLoadBytes(code, 2.5f), 180, 160, 120))
            stream.insert(stream.end(), frame.begin(), frame.end());
    return {stream};
}
