/*
 * Drives VideoPlayer with a clock the tests set by hand and reads its texture back to see which
 * colour, and so which half second, is shown. Most steps go through at(), which sets the clock,
 * waits for the decoder and then updates, so results do not depend on decoding speed. One test
 * leaves that wait out on purpose. Times given to at() count from the fixture's start, not from
 * the last play() or seek, so expected positions are differences between them.
 */
#include "platform/video/video_player.h"

#include "platform/gpu/tests/gpu_fixture.h"
#include "platform/video/tests/clips.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mv2::video {
namespace {
using namespace mv2::video::testing;
using State = VideoPlayer::State;

// A two-second clip of four colours played on a fake clock into a texture of the
// headless device.
class VideoPlayerTest : public gpu::testing::GpuTest {
protected:
    // A fatal failure here keeps the test body from running, so the tests use the player without
    // checking it for null.
    void SetUp() override {
        GpuTest::SetUp();
        path = writeTestClip("player.mp4", fourColours());
        std::string error;
        player = VideoPlayer::open(path.string(), clock, &error);
        ASSERT_TRUE(player) << error;
    }
    void TearDown() override {
        // The player goes first, giving up its file and texture before the clip is deleted.
        player.reset();
        std::filesystem::remove(path);
    }

    // Moves the clock to `ms` after the start, lets the decoder catch up, and updates.
    VideoPlayer::Update at(int64_t ms) {
        // The clock is set before the wait because the player works out which picture is due from
        // it. The 5000 ms are real time, which the fake clock does not affect.
        clock.setMs(kStart + ms);
        EXPECT_TRUE(player->waitForDecoder(5000)) << "the decoder is stuck at " << ms << " ms";
        return player->update();
    }
    ::testing::AssertionResult shows(Rgb top) {
        if (!player->raster()) return ::testing::AssertionFailure() << "no texture";
        return looksLike(*player->raster()->readPixels(), top);
    }

    // A start other than zero catches a player that takes the clock's reading itself for its
    // position.
    static constexpr int64_t kStart = 100000;
    // Declared before the player, which keeps a reference to it, so the clock is destroyed after
    // it.
    mv2::testing::FakeClock clock{kStart};
    std::filesystem::path path;
    std::unique_ptr<VideoPlayer> player;
};

TEST_F(VideoPlayerTest, PlaysIntoTheTextureAtTheFilesTimes) {
    EXPECT_EQ(player->width(), 64);
    EXPECT_EQ(player->height(), 48);
    EXPECT_EQ(player->durationMs(), 2000);
    EXPECT_FALSE(player->raster()) << "no texture before the first update";

    EXPECT_TRUE(at(0).newFrame) << "a stopped player shows its first picture";
    EXPECT_TRUE(shows(kRed));
    player->play();
    // 499 and 500 lie on either side of the change from red to green: the first still shows the
    // picture of 400 ms, the second the one of 500 ms.
    for (int64_t ms : {250, 499, 500, 1100, 1600, 1950}) {
        SCOPED_TRACE(ms);
        const auto update = at(ms);
        EXPECT_EQ(player->positionMs(), ms);
        EXPECT_TRUE(shows(colourAt(ms)));
        EXPECT_FALSE(update.ended);
    }
    EXPECT_FALSE(at(1960).newFrame) << "the picture of 1900 ms stays until 2000 ms";

    const auto end = at(2300);
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(player->state(), State::Ended);
    EXPECT_EQ(player->positionMs(), 2000) << "the position stops at the end";
    EXPECT_TRUE(shows(kWhite)) << "the last picture stays";
    EXPECT_FALSE(at(4000).ended) << "the end is told once";
    player->play();
    EXPECT_EQ(player->state(), State::Ended) << "play does not restart an ended video";
}

TEST_F(VideoPlayerTest, PauseHoldsThePictureAndThePosition) {
    player->play();
    at(600);
    player->pause();
    EXPECT_FALSE(at(1700).newFrame);
    EXPECT_EQ(player->positionMs(), 600);
    EXPECT_TRUE(shows(kGreen));
    player->play();
    // Play resumed at 1700 with 600 held, so 600 + (2200 - 1700) = 1100, in the blue run.
    at(2200);
    EXPECT_EQ(player->positionMs(), 1100) << "playing goes on from the pause";
    EXPECT_TRUE(shows(kBlue));
}

TEST_F(VideoPlayerTest, LoopingStartsAgainWithANoticeEachPass) {
    player->setLooping(true);
    player->play();
    at(1700);
    int loops = 0;
    for (int64_t ms = 1800; ms <= 6300; ms += 100) {
        const auto update = at(ms);
        EXPECT_FALSE(update.ended);
        if (update.looped) ++loops;
    }
    EXPECT_EQ(loops, 3) << "passes began at 2 s, 4 s and 6 s";
    // The third pass began at 6000, and 6300 - 6000 = 300.
    EXPECT_EQ(player->positionMs(), 300);
    EXPECT_TRUE(shows(kRed));
    EXPECT_EQ(player->state(), State::Playing);

    player->setLooping(false);
    // This pass ends at 6000 + 2000 = 8000, so 10 ms earlier the end is not yet due.
    at(7990);
    EXPECT_TRUE(at(8000).ended) << "the pass under way when looping stopped is the last";
}

TEST_F(VideoPlayerTest, SeekToStartAndStopGoBackToTheFirstPicture) {
    player->play();
    at(1600);
    EXPECT_TRUE(shows(kWhite));
    player->seekToStart();
    at(1700);
    EXPECT_EQ(player->positionMs(), 100);
    EXPECT_TRUE(shows(kRed)) << "playing on from the start";

    // The time line restarted at 1600, so it stands at 1300 here, away from the start that stop()
    // must return to.
    at(2900);
    player->stop();
    EXPECT_EQ(player->state(), State::Stopped);
    at(3500);
    EXPECT_EQ(player->positionMs(), 0);
    EXPECT_TRUE(shows(kRed));

    player->play();
    // Played from 3500, the time line reaches 2500, past the 2000 ms of the clip.
    EXPECT_TRUE(at(6000).ended);
    player->seekToStart();
    EXPECT_EQ(player->state(), State::Playing) << "an ended video plays again from the start";
    at(6600);
    EXPECT_TRUE(shows(kGreen));
}

TEST_F(VideoPlayerTest, AnUpdateShowsWhatIsDecodedWithoutWaiting) {
    player->play();
    // No wait for the decoder: the picture due may not be there yet, and the update
    // shows what is, never one from the future.
    for (int64_t ms = 0; ms <= 1900; ms += 100) {
        clock.setMs(kStart + ms);
        player->update();
        if (player->raster()) {
            const auto image = player->raster()->readPixels();
            bool known = false;
            // Accepts the colour of any run begun by now: at 1100 ms red, green and blue pass, but
            // white, due from 1500 ms, does not.
            for (int64_t earlier = 0; earlier <= ms; earlier += 500)
                known |= bool(looksLike(*image, colourAt(earlier)));
            EXPECT_TRUE(known) << "at " << ms << " ms";
        }
    }
}

// Needs no graphics device, since opening fails before there is a player or a texture.
TEST(VideoPlayer, GivesNoPlayerForAFileThatIsNoVideo) {
    const auto path =
        std::filesystem::temp_directory_path() / ("mv2_video_text_" + std::to_string(::getpid()) + ".mpg");
    std::ofstream(path) << "not a video\n";
    std::string error;
    EXPECT_FALSE(VideoPlayer::open(path.string(), SystemClock::Instance(), &error));
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace mv2::video
