#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mv2::video {

// A run of pictures of one look: the top half in one colour, the bottom half in
// another, so a picture turned upside down shows.
struct ClipRun {
    std::array<std::uint8_t, 3> top{};
    std::array<std::uint8_t, 3> bottom{};
    int frames = 1;
};

struct ClipRecipe {
    int width = 64, height = 48;  // even sides, for the 4:2:0 pictures encoders take
    int fps = 10;
    std::string codec = "mpeg4";  // an FFmpeg encoder's name
    std::vector<ClipRun> runs;
    // Adds a moving pattern to every picture, so that it costs what a filmed picture
    // costs to decode (a benchmark's clip) rather than what a flat colour does.
    bool textured = false;
};

// Writes a short generated video with FFmpeg's encoders, in the container its
// extension names (".mp4", ".mpg", ".mkv", ".avi"): fixtures for tests, benchmarks
// and fuzzing seeds. False, with the reason, when it cannot.
bool writeClip(const std::string& path, const ClipRecipe& recipe, std::string* error = nullptr);

}  // namespace mv2::video
