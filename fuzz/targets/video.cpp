// Video files played into textures: opened, then decoded picture by picture.
#include "fuzz/fuzz_target.h"
#include "platform/video/clip_writer.h"
#include "platform/video/video_file.h"

#include <fstream>
#include <iterator>

// Opens the input as a video through a scratch file, decodes a bounded number of pictures, then
// rewinds and decodes one more. The seeds are tiny clips in several containers and codecs, encoded
// on the spot and read back as bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mv2::video;
    const std::string path = mv2::fuzz::writeScratchFile("clip", std::span(data, size));
    auto file = VideoFile::open(path);
    if (!file) return 0;
    mv2::scene::Image image;
    int64_t ms = 0;
    // The cap of 30 reads bounds the time a long clip can take; any result other than a picture
    // ends the loop sooner.
    for (int i = 0; i < 30 && file->readFrame(image, ms) == VideoFile::Read::Frame; ++i) {}
    if (file->rewind()) file->readFrame(image, ms);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::video;
    struct Kind {
        const char* name;
        const char* codec;
        int fps;
    } kinds[] = {{"seed.mp4", "mpeg4", 10},
                 {"seed.mpg", "mpeg1video", 25},
                 {"seed.mkv", "libx264", 10},
                 {"seed.avi", "mjpeg", 10}};
    std::vector<Bytes> seeds;
    for (const Kind& kind : kinds) {
        // Small pictures and few of them keep the inputs short.
        const ClipRecipe recipe{
            16, 16, kind.fps, kind.codec, {{{200, 0, 0}, {0, 0, 200}, 2}, {{0, 200, 0}, {9, 9, 9}, 2}}};
        const std::string path = scratchFolder() + "/" + kind.name;
        // A clip that can't be written, say for want of its encoder, is left out, so there may be
        // fewer than four seeds.
        if (!writeClip(path, recipe)) continue;
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}
