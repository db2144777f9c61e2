// ANT messages from the USB stick: split from the byte stream, then the sensor broadcasts decoded.
#include "Ergolink/devices/ant/ant_decoding.h"
#include "Ergolink/devices/ant/ant_messages.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ergolink::ant;
    MessageReader reader;
    RevolutionDecoder wheel, crank;
    HeartRateDecoder heart;
    // Bytes arrive in pieces; the first byte sets the piece size.
    const std::size_t piece = size ? 1 + data[0] % 16 : 1;
    for (std::size_t at = size ? 1 : 0; at < size; at += piece) {
        reader.append(data + at, std::min(piece, size - at));
        while (auto message = reader.next()) {
            const auto& p = message->payload;
            if (p.size() >= 9) {
                wheel.update(static_cast<uint16_t>(p[1] | p[2] << 8), static_cast<uint16_t>(p[3] | p[4] << 8));
                crank.update(static_cast<uint16_t>(p[5] | p[6] << 8), static_cast<uint16_t>(p[7] | p[8] << 8));
                heart.update(p[7], p[8]);
            }
        }
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace ergolink::ant;
    Bytes stream{3};
    for (const auto& message : {EncodeMessage(0x4E, {0, 0x10, 0x04, 0x20, 0x03, 0x00, 0x08, 0x40, 0x91}),
                                EncodeMessage(0x40, {0, 0x46, 0x00}), EncodeMessage(0x6F, {0x20})})
        stream.insert(stream.end(), message.begin(), message.end());
    return {stream};
}
