/*
 * Encodes small clips, opens them with VideoFile and compares each decoded picture's colours and
 * time with what the recipe promises. Since a run of colour lasts half a second, a picture that is
 * lost, repeated or out of order shows up as a wrong colour or time. The other tests hand over a
 * tiny picture, files that are cut or foreign, and a stream that stops midway. Each test writes
 * its own files in the temporary directory and removes them at its end.
 */
#include "platform/video/video_file.h"

#include "platform/video/tests/clips.h"
#include "testing/wave_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mv2::video {
namespace {
using namespace mv2::video::testing;
namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed before this returns and can be
// opened at once.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Stream-buffer iterators take the bytes raw, without skipping white space; a file that does not
// open gives an empty vector.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(VideoFile, DecodesEveryPictureInOrderWithItsTimeInEachContainer) {
    struct Case {
        const char* name;
        int fps;
        const char* codec;
        int lengthSlackMs;  // a program stream declares no length: FFmpeg guesses it from stamps it samples
    } cases[] = {{"clip.mp4", 10, "mpeg4", 0}, {"clip.mpg", 50, "mpeg1video", 500}, {"clip.mkv", 10, "libx264", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = writeTestClip(c.name, fourColours(c.fps, c.codec));
        std::string error;
        auto file = VideoFile::open(path.string(), &error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->width(), 64);
        EXPECT_EQ(file->height(), 48);
        EXPECT_NEAR(file->durationMs(), 2000, c.lengthSlackMs);
        // 10 pictures a second give 100 ms each, 50 give 20 ms.
        EXPECT_EQ(file->framePeriodMs(), 1000 / c.fps);

        scene::Image image;
        // A time no picture can have, so a read that leaves it unset fails the first comparison.
        int64_t ms = -1;
        for (int i = 0; i < 2 * c.fps; ++i) {
            ASSERT_EQ(file->readFrame(image, ms), VideoFile::Read::Frame) << "picture " << i;
            // At 10 pictures a second, picture 7 is due at 700 ms, and 700 / 500 = 1 selects
            // green.
            EXPECT_EQ(ms, i * 1000 / c.fps);
            EXPECT_TRUE(looksLike(image, colourAt(ms))) << "at " << ms << " ms";
        }
        EXPECT_EQ(file->readFrame(image, ms), VideoFile::Read::End);
        // The decoder stays drained until rewind(), so a further read must not start over or fail.
        EXPECT_EQ(file->readFrame(image, ms), VideoFile::Read::End) << "the end repeats";

        // Going back must also clear the last time handed out, or times, which may not decrease,
        // would stay at the end of the clip instead of 0.
        ASSERT_TRUE(file->rewind()) << file->error();
        ASSERT_EQ(file->readFrame(image, ms), VideoFile::Read::Frame);
        EXPECT_EQ(ms, 0);
        EXPECT_TRUE(looksLike(image, kRed));
        fs::remove(path);
    }
}

TEST(VideoFile, TinyPicturesAreConvertedWithinTheirImage) {
    // The converter writes whole vector words past a row's end; a 2 x 2 picture written
    // straight into its image overran the heap block (the sanitizers cannot see inside
    // FFmpeg, so the bytes after the image are watched here).
    const fs::path path = writeTestClip("tiny.mp4", {2, 2, 10, "mpeg4", {{kRed, kRed, 3}}});
    std::string error;
    auto file = VideoFile::open(path.string(), &error);
    ASSERT_TRUE(file) << error;
    constexpr std::uint8_t kGuard = 0x5A;
    scene::Image image;
    // This is already the clip's size, so convert() skips its resizing and writes into this very
    // buffer of 2 * 2 * 4 = 16 bytes.
    image.width = image.height = 2;
    image.pixels.assign(16 + 64, kGuard);
    image.pixels.resize(16);  // the block keeps its room, and the guard bytes in it
    const std::uint8_t* block = image.pixels.data();
    int64_t ms = 0;
    ASSERT_EQ(file->readFrame(image, ms), VideoFile::Read::Frame);
    // Had the pixels moved to another block, the guard bytes checked below would no longer lie
    // behind the picture.
    ASSERT_EQ(image.pixels.data(), block);
    for (int i = 16; i < 16 + 64; ++i) ASSERT_EQ(block[i], kGuard) << "byte " << i - 16 << " past the picture";
    EXPECT_NEAR(image.pixels[0], kRed[0], 12);
    fs::remove(path);
}

TEST(VideoFile, RefusesWhatIsNoWholeVideo) {
    const fs::path dir = fs::temp_directory_path() / ("mv2_video_refused_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path clip = writeTestClip("whole.mp4", fourColours());
    const std::vector<uint8_t> whole = readBytes(clip);
    fs::remove(clip);
    const std::string text = "[Course]\nName=Hill climb\n";

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;  // what the reason says, as far as it is ours
    } cases[] = {
        {"empty.mp4", {}, "cannot open"},
        {"notes.mp4", {text.begin(), text.end()}, ""},
        {"cut.mp4", {whole.begin(), whole.begin() + whole.size() / 2}, "cannot open"},
        {"header-only.mp4", {whole.begin(), whole.begin() + 48}, "cannot open"},
        {"tone.wav", mv2::testing::waveFileBytes(1, 4000), "no video stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.name, c.bytes);
        std::string error;
        EXPECT_FALSE(VideoFile::open((dir / c.name).string(), &error));
        // The wording tells which step refused the file: "cannot open" comes from opening the
        // container, while the sound file gets past that and fails when a video stream is looked
        // for.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.name), std::string::npos) << "the reason names the file: " << error;
    }
    std::string error;
    EXPECT_FALSE(VideoFile::open((dir / "missing.mpg").string(), &error));
    // These words are not in VideoFile's own message; they come from the error text it appends.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    fs::remove_all(dir);
}

TEST(VideoFile, FileCutInItsPicturesPlaysWhatItHoldsThenEnds) {
    // A program stream has no index to lose: cut after its first second, it still opens.
    const fs::path clip = writeTestClip("long.mpg", fourColours(50, "mpeg1video"));
    std::vector<uint8_t> bytes = readBytes(clip);
    bytes.resize(bytes.size() / 2);
    writeBytes(clip, bytes);
    std::string error;
    auto file = VideoFile::open(clip.string(), &error);
    ASSERT_TRUE(file) << error;
    scene::Image image;
    int64_t ms = 0;
    int pictures = 0;
    VideoFile::Read read;
    while ((read = file->readFrame(image, ms)) == VideoFile::Read::Frame) {
        EXPECT_TRUE(looksLike(image, colourAt(ms))) << "at " << ms << " ms";
        // The whole clip has 2 * 50 = 100 pictures, so half its bytes must give fewer; the limit
        // also stops a read that never ends.
        ASSERT_LT(++pictures, 100) << "pictures past the cut";
    }
    // A loose lower bound, as bytes are not spread evenly over the pictures: more than 10 means
    // over 200 ms were played.
    EXPECT_GT(pictures, 10);
    fs::remove(clip);
}

}  // namespace
}  // namespace mv2::video
