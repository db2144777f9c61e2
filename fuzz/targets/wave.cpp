// Wave sound files.
#include "fuzz/fuzz_target.h"
#include "platform/audio/wave_file.h"
#include "testing/wave_files.h"

// Parses the input as a wave file straight from memory; the parsed wave and the error text are
// both ignored. The seeds are small generated wave files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::audio::Wave wave;
    std::string error;
    mv2::audio::ParseWave(std::vector<std::uint8_t>(data, data + size), wave, error);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    return {mv2::testing::waveFileBytes(1, 64), mv2::testing::waveFileBytes(2, 16),
            mv2::testing::waveFileBytes(1, 8, 2)};
}
