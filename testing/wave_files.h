/*
 * Builds a small wave file in memory, so a test needs no sound file on disk. The samples are made
 * first, because the header states their size in bytes, and are then appended behind the 44 header
 * bytes. waveFile returns the same bytes as a string.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mv2::testing {

// The bytes of a RIFF wave file: a 440 Hz tone of 16-bit samples (or raw bytes of
// another format tag, for files a reader must refuse).
inline std::vector<uint8_t> waveFileBytes(uint16_t channels, uint32_t frames, uint16_t formatTag = 1,
                                          uint32_t sampleRate = 22050) {
    const uint16_t bits = 16;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frames; ++i) {
        // The peak of 8000 is about a quarter of the 16-bit range, so the cast cannot overflow.
        auto sample = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / sampleRate));
        // Each channel gets the same sample, interleaved, low byte first.
        for (uint16_t c = 0; c < channels; ++c) {
            data.push_back(static_cast<uint8_t>(sample & 0xFF));
            data.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // Counts what follows this field: 100 stereo frames are 400 data bytes, so 436.
    put32(static_cast<uint32_t>(36 + data.size()));
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(formatTag);
    put16(channels);
    put32(sampleRate);
    // Bytes per second: 44100 for one channel at 22050 Hz.
    put32(sampleRate * channels * bits / 8);
    put16(static_cast<uint16_t>(channels * bits / 8));
    put16(bits);
    tag("data");
    put32(static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline std::string waveFile(uint16_t channels, uint32_t frames, uint16_t formatTag = 1) {
    auto bytes = waveFileBytes(channels, frames, formatTag);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace mv2::testing
