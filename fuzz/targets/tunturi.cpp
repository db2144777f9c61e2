// Tunturi replies: a received buffer of at most 31 bytes, un-stuffed in place and checked.
#include "Ergolink/devices/tunturi/tunturi.h"
#include "Ergolink/devices/csafe/csafe_frame.h"
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <cstring>

// Copies the input into a fixed buffer, removes the byte stuffing in place and checks the frame
// that remains. The seeds are complete frames from the library's own builders.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ergolink::csafe;
    std::uint8_t buffer[31] = {};
    const std::size_t held = std::min(size, sizeof buffer);
    std::memcpy(buffer, data, held);
    // Unstuffing returns the new length; 0 skips the check, and bytes past it are left out.
    if (const std::size_t length = CSAFEUnstuff(buffer, held)) frameValid(std::span(buffer, length));
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace ergolink::csafe;
    return {ergolink::tunturiLoadFrame(150), buildFrame({0x01, 0xF1, 0x42}),
            buildFrame({0x05, 0x00, 0x64, 0x00, 0x04})};
}
