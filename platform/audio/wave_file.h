#pragma once

#include "platform/audio/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mv2::audio {

inline constexpr uint16_t kWaveFormatPcm = 1;

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
};

// A RIFF wave file: its format and its sample data. Any format is read, so a caller
// can say why it cannot use one; only PCM of 8 or 16 bits plays.
struct Wave {
    WaveFormat format;
    std::vector<uint8_t> data;

    bool isPcm() const { return format.formatTag == kWaveFormatPcm; }
    bool playable() const;
};

// Parses the bytes of a wave file. Every chunk size is checked against the bytes
// that are there; a file without "fmt " and "data" chunks is refused.
Result ParseWave(const std::vector<uint8_t>& bytes, Wave& wave, std::string& error);
Result LoadWave(const std::filesystem::path& file, Wave& wave, std::string& error);

}  // namespace mv2::audio
