// Messages of a voice road (the menus' voice connection or the game connection): a
// voice frame or a player list, told apart by their lengths as the receiver does.
#include "online/voice/voice_messages.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mv2::online;
    if (!ParseVoiceFrame(data, size)) ParsePlayerListMessage(data, size);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::online;
    const uint8_t voice[] = {0x1E, 0x9D, 0x42, 0x07, 0x00, 0x81};
    return {BuildVoiceFrame(412, voice, sizeof voice), BuildVoiceFrame(0, nullptr, 0),
            BuildPlayerListMessage({"Ana", "Ben", "Cy"}), BuildPlayerListMessage({})};
}
