// Base64 texts of the online service, in its three alphabets.
#include "online/core/base64.h"
#include "fuzz/fuzz_target.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One byte is needed to pick the variant, and the cap of 1 MiB keeps the length within an int.
    if (size < 1 || size > 1 << 20) return 0;
    const int variant = data[0] % 4;
    const std::string text = mv2::fuzz::textOf(data + 1, size - 1);
    const int length = static_cast<int>(text.size());
    // Exactly the output the decoder asks for, so a byte written past it shows.
    const std::size_t room = 3 * ((text.size() + 3) / 4);
    // Five characters round up to two groups of four, so the room is 6 bytes.
    const auto output = std::make_unique<unsigned char[]>(room);
    int written = 0;
    mv2::online::OnlineBase64Decode(text.c_str(), output.get(), length, &written, variant);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    std::vector<Bytes> seeds;
    const std::string plain = "a rider's profile \x01\xff";
    for (int variant = 0; variant < 3; ++variant) {
        // The 20 plain bytes make 7 groups of up to three, so 28 characters and a terminator fit.
        std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
        mv2::online::OnlineBase64Encode(reinterpret_cast<const unsigned char*>(plain.data()), encoded.data(),
                                        static_cast<int>(plain.size()), variant);
        Bytes seed{static_cast<std::uint8_t>(variant)};
        // Stops at the terminator, which is no part of the text the target reads.
        seed.insert(seed.end(), encoded.begin(), encoded.begin() + encoded.find('\0'));
        seeds.push_back(seed);
    }
    return seeds;
}
