#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::scene {

// Pixels in memory, 8-bit red, green, blue, alpha per pixel, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    static std::shared_ptr<Image> create(int width, int height);
    std::uint8_t* pixel(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* pixel(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// The largest image any reader accepts, in pixels per side: a damaged header
// must not make a reader allocate gigabytes.
constexpr int kMaxImageSide = 16384;

// Image files by extension (".png", ".bmp", ".dds", any case), through the
// file-system manager. Null when the file is missing, of another kind or damaged.
std::shared_ptr<Image> readImage(std::string_view path);
bool writeImage(const Image& image, std::string_view path);

// The readers and writers of each kind, on bytes in memory.
std::shared_ptr<Image> decodePng(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> encodePng(const Image& image);
std::shared_ptr<Image> decodeBmp(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> encodeBmp(const Image& image);
std::shared_ptr<Image> decodeDds(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> encodeDds(const Image& image);

}  // namespace mv2::scene
