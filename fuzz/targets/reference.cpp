// Replies of the library's own text protocol (the reference bike and treadmill).
#include "Ergolink/devices/reference/reference_frames.h"
#include "fuzz/fuzz_target.h"

namespace {
// A reply laid out with the protocol's own text helpers: STX, command, data, ETX, checksum.
std::string reply(int command, std::initializer_list<int> bytes) {
    using namespace ergolink;
    std::string text(1, kStx);
    AppendHexByte(text, command);
    for (int b : bytes) AppendHexByte(text, b);
    AppendChar(text, kEtx);
    AppendHexByte(text, ReferenceChecksum(text));
    return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ergolink;
    const std::string text = mv2::fuzz::textOf(data, size);
    if (IsCompleteReferenceFrame(text)) ReferenceFrameCommand(text);
    ParseReferenceIdentifyReply(text);
    ParseReferenceDataReply(text);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace ergolink;
    return {bytesOf(reply(kRefIdentify, {0x0F, 0x01, 0x00})),
            bytesOf(reply(kRefRequestData, {0x00, 0x9B, 0x00, 0xC8, 85, 140, 127, 0x01})),
            bytesOf(ReferenceSetGradeFrame(-35))};
}
