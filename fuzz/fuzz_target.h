#pragma once

// What a fuzz target defines, besides libFuzzer's entry point
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// which hands the bytes to one reader and returns 0 whatever the reader said:
// the seeds it starts from, made with the project's own writers, so the fuzzer
// begins inside the format instead of guessing its magic numbers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Defined by every target.
std::vector<Bytes> seeds();

inline Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A scratch folder of this process (made on first use, removed at exit), for
// readers that only take a file name.
const std::string& scratchFolder();
// Writes the bytes to `name` in the scratch folder and returns its path.
std::string writeScratchFile(const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace mv2::fuzz
