// The transport's handshake and clock messages.
#include "platform/net/handshake.h"
#include "fuzz/fuzz_target.h"

// Decodes the input as one handshake message and ignores the result; the seeds are encoded
// examples of the four message types, which mutation then bends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::net::DecodeHandshake(data, size);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::net;
    // The array is filled with its terminating zero written out.
    Hello hello{1000, {'s', 'e', 'c', 'r', 'e', 't', 0}};
    Accept accept{};
    accept.echoedClientTime = 1000;
    accept.hostTime = 2000;
    return {EncodeHandshake(hello), EncodeHandshake(accept), EncodeHandshake(TimeRequest{5}),
            EncodeHandshake(TimeReply{5, 6})};
}
