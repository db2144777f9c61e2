/*
 * Turns the bytes of a RIFF wave file into a format and its sample data. LoadWave reads the whole
 * file into memory and hands it to ParseWave, which walks the chunks until it has both the format
 * and the data. On failure a result code and an error text come back, and the Wave may already be
 * partly filled.
 */
#include "platform/audio/wave_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace mv2::audio {

namespace {

// Little-endian: bytes 44 AC 00 00 give 0xAC44, 44100. The top byte is widened first, as shifting
// it as an int could reach the sign bit.
uint32_t read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr size_t kRiffHeader = 12;
constexpr size_t kChunkHeader = 8;
constexpr size_t kFormatSize = 16;
constexpr size_t kLargestWave = size_t(256) << 20;  // more than any sound of a course

}  // namespace

bool Wave::playable() const {
    return isPcm() && (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.sampleRate > 0;
}

Result ParseWave(const std::vector<uint8_t>& bytes, Wave& wave, std::string& error) {
    if (bytes.size() < kRiffHeader || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF wave file";
        return BadFormat;
    }
    bool haveFormat = false, haveData = false;
    size_t at = kRiffHeader;
    // The two chunks may come in either order, and the walk stops once both are found. Unknown
    // chunks are stepped over.
    while (at + kChunkHeader <= bytes.size() && !(haveFormat && haveData)) {
        const uint8_t* chunk = bytes.data() + at;
        uint32_t size = read32(chunk + 4);
        size_t body = at + kChunkHeader;
        // The loop condition guarantees body <= bytes.size(), so this subtraction cannot wrap.
        if (size > bytes.size() - body) {
            error = "a chunk runs past the end of the file";
            return BadFormat;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < kFormatSize) {
                error = "format chunk too short";
                return BadFormat;
            }
            const uint8_t* f = bytes.data() + body;
            wave.format = {read16(f), read16(f + 2), read32(f + 4), read16(f + 14)};
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            wave.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                             bytes.begin() + static_cast<std::ptrdiff_t>(body + size));
            haveData = true;
        }
        // Chunks are padded to an even size.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData) {
        error = haveFormat ? "no data chunk" : "no format chunk";
        return BadFormat;
    }
    return Ok;
}

Result LoadWave(const std::filesystem::path& file, Wave& wave, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return InvalidParam;
    }
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    // The sign is tested before the cast, and the limit before the buffer is allocated.
    if (length < 0 || static_cast<size_t>(length) > kLargestWave) {
        error = "wave file too large: " + file.string();
        return OutOfMemory;
    }
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    // A read that comes up short sets the fail bit, so a truncated read never reaches the parser.
    if (!in) {
        error = "cannot read " + file.string();
        return Generic;
    }
    return ParseWave(bytes, wave, error);
}

}  // namespace mv2::audio
