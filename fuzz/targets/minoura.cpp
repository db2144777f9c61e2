// Minoura trainer records (seven bytes: speed, power, heart rate, cadence).
#include "Ergolink/devices/minoura/minoura.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + 7 <= size; at += 7) ergolink::decodeMinouraRecord(data + at);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // 32 km/h, 250 W, 140 beats, 90 rpm, then the load byte of a 3 % grade in the spare bytes.
    return {{32, 250, 0, 140, 90, ergolink::minouraLoadByte(3.0f), 0}};
}
