#pragma once

#include "platform/scene/image.h"
#include "platform/video/clip_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace mv2::video::testing {

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kRed{230, 20, 20}, kGreen{20, 230, 20}, kBlue{20, 20, 230}, kWhite{235, 235, 235}, kYellow{230, 230, 20};

// Two seconds in four half-second runs: red over yellow, then green, blue and white
// over yellow. A picture's look names its time.
inline ClipRecipe fourColours(int fps = 10, std::string codec = "mpeg4") {
    const int run = fps / 2;
    return {64,
            48,
            fps,
            std::move(codec),
            {{kRed, kYellow, run}, {kGreen, kYellow, run}, {kBlue, kYellow, run}, {kWhite, kYellow, run}}};
}

// The top colour expected at a time (ms) of the four-colour clip.
inline Rgb colourAt(int64_t ms) {
    static const Rgb runs[] = {kRed, kGreen, kBlue, kWhite};
    return runs[std::min<int64_t>(ms / 500, 3)];
}

inline std::filesystem::path writeTestClip(const std::string& name, const ClipRecipe& recipe) {
    const auto path = std::filesystem::temp_directory_path() / ("mv2_video_" + std::to_string(::getpid()) + "_" + name);
    std::string error;
    EXPECT_TRUE(writeClip(path.string(), recipe, &error)) << error;
    return path;
}

// Whether a picture shows `top` over `bottom`, within what the encoder's rounding leaves.
inline ::testing::AssertionResult looksLike(const scene::Image& image, Rgb top, Rgb bottom = kYellow) {
    const auto near = [](const std::uint8_t* p, Rgb want) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(p[k] - want[k]) > 12) return false;
        return true;
    };
    const std::uint8_t* up = image.pixel(image.width / 2, image.height / 4);
    const std::uint8_t* down = image.pixel(image.width / 2, image.height * 3 / 4);
    if (near(up, top) && near(down, bottom)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "top " << int(up[0]) << "," << int(up[1]) << "," << int(up[2]) << " (want "
                                         << int(top[0]) << "," << int(top[1]) << "," << int(top[2]) << "), bottom "
                                         << int(down[0]) << "," << int(down[1]) << "," << int(down[2]);
}

}  // namespace mv2::video::testing
