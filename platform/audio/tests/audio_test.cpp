/*
 * Exercises the audio layer against real OpenAL devices: parsing waves, the volume curve, the
 * output device and its listener, sounds, capture and the voice stream. Tests that only need an
 * open device share a fixture, while those about opening, closing or lifetime make their own. Most
 * device tests need an output device that opens by default. Where playback runs in real time, the
 * tests poll with a deadline; the order of stream frames is checked on a loopback device, where
 * time moves only as samples are rendered.
 */
#include "platform/audio/audio_device.h"
#include "platform/audio/capture.h"
#include "platform/audio/sound.h"
#include "platform/audio/stream_output.h"
#include "platform/audio/wave_file.h"
#include "testing/wave_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace mv2::audio {
namespace {

using mv2::testing::waveFileBytes;

// Returns the wave even when parsing fails: the expectation records the failure, and the calling
// test goes on with whatever was read.
Wave parsed(const std::vector<uint8_t>& bytes) {
    Wave wave;
    std::string error;
    EXPECT_EQ(ParseWave(bytes, wave, error), Ok) << error;
    return wave;
}

TEST(WaveFile, ReadsTheFormatAndTheSamples) {
    Wave mono = parsed(waveFileBytes(1, 100));
    EXPECT_EQ(mono.format.channels, 1);
    EXPECT_EQ(mono.format.sampleRate, 22050u);
    EXPECT_EQ(mono.format.bitsPerSample, 16);
    // 100 mono samples of 16 bits take 200 bytes.
    EXPECT_EQ(mono.data.size(), 200u);
    EXPECT_TRUE(mono.playable());

    // Another format is read, so the caller can name it, but does not play.
    Wave adpcm = parsed(waveFileBytes(1, 10, 2));
    EXPECT_FALSE(adpcm.isPcm());
    EXPECT_FALSE(adpcm.playable());
}

TEST(WaveFile, BrokenFilesAreRefused) {
    // Each broken file but the empty one takes its length or its bytes from this good one, so that
    // a single thing is wrong with it.
    std::vector<uint8_t> good = waveFileBytes(2, 50);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", std::vector<uint8_t>(good.size(), 'x')},
        {"cut inside the data", std::vector<uint8_t>(good.begin(), good.end() - 10)},
        {"cut before the data", std::vector<uint8_t>(good.begin(), good.begin() + 36)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
    };
    for (const Case& c : cases) {
        Wave wave;
        std::string error;
        EXPECT_EQ(ParseWave(c.bytes, wave, error), BadFormat) << c.what;
        // A refusal has to come with a text the caller can show, not just a code.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    Wave wave;
    std::string error;
    // A file that cannot be found is told apart from one that is damaged, which gives BadFormat.
    EXPECT_EQ(LoadWave("/nonexistent/x.wav", wave, error), InvalidParam);
}

TEST(Volume, HundredthsOfADecibelAsGain) {
    EXPECT_FLOAT_EQ(GainFromHundredthsOfDecibel(0), 1.0f);
    EXPECT_NEAR(GainFromHundredthsOfDecibel(-2000), 0.1f, 1e-6);
    // -5000 / 2000 is -2.5, and ten to that power is 0.0031623.
    EXPECT_NEAR(GainFromHundredthsOfDecibel(-5000), 0.0031623f, 1e-6);
    // Volumes above zero do not amplify; they are held at full level.
    EXPECT_FLOAT_EQ(GainFromHundredthsOfDecibel(300), 1.0f);
}

// Opens the default device anew for each test. Sounds made by make() are locals of the test body,
// so they are destroyed before the device and take the path through detach().
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp() keeps the test body from running on a closed device.
        ASSERT_EQ(device.open("", error), Ok) << error;
    }
    std::unique_ptr<Sound> make(uint16_t channels, Sound::Kind kind, bool mute = false) {
        std::unique_ptr<Sound> sound;
        std::string error;
        // 22050 sample frames at 22050 Hz last one second, long enough to be caught while playing.
        EXPECT_EQ(Sound::Create(device, parsed(waveFileBytes(channels, 22050)), kind, mute, sound, error), Ok) << error;
        return sound;
    }
    Device device;
};

TEST(Device, TheNullDeviceIsListedAndOpensByName) {
    auto names = Device::OutputDevices();
    ASSERT_FALSE(names.empty());
    Device named;
    std::string error;
    // The first name listed must be one that open() accepts, which ties the two calls to the same
    // kind of device name.
    ASSERT_EQ(named.open(names.front(), error), Ok) << error;
    EXPECT_EQ(named.name(), names.front());
    // The second open() is turned down before it touches anything, so the device stays open until
    // close().
    EXPECT_EQ(named.open(names.front(), error), AlreadyInitialized);
    named.close();
    EXPECT_FALSE(named.isOpen());
    EXPECT_EQ(named.setListener({}, {0, 0, 1}, {0, 1, 0}), Uninitialized);

    Device missing;
    EXPECT_EQ(missing.open("no such device", error), NoDriver);
    // A failed open() leaves no context behind, so isOpen() must say no.
    EXPECT_FALSE(missing.isOpen());
}

TEST_F(DeviceTest, OpensAt22050HzAndDefersListenerChangesWhenAsked) {
    EXPECT_EQ(device.outputFrequency(), Device::kOutputFrequency);
    // The last argument asks for deferral; the call succeeds although the listener has not yet
    // moved for the mixer.
    ASSERT_EQ(device.setListener({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, true), Ok);
    EXPECT_TRUE(device.updatesDeferred()) << "a deferred change waits for the commit";
    device.commit();
    EXPECT_FALSE(device.updatesDeferred());
    ASSERT_EQ(device.setListener({4, 5, 6}, {0, 0, 1}, {0, 1, 0}), Ok);
    EXPECT_FALSE(device.updatesDeferred()) << "an immediate change applies at once";
    EXPECT_FLOAT_EQ(device.listenerPosition().z, 6);
}

TEST_F(DeviceTest, SoundsPlayLoopAndStop) {
    // Stereo is allowed for a plain sound, as it is not placed in space.
    auto sound = make(2, Sound::Plain);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_EQ(sound->play(true), Ok);
    EXPECT_TRUE(sound->isPlaying());
    // The mixer moves the position on while it plays.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The offset grows on the mixer's own schedule, so the test polls for it, and the deadline
    // keeps a stalled device from hanging the run.
    while (sound->sampleOffset() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(sound->sampleOffset(), 0);
    sound->stop();
    EXPECT_FALSE(sound->isPlaying());
    sound->setVolume(-2500);
    EXPECT_EQ(sound->volume(), -2500);
}

TEST_F(DeviceTest, PositionalSoundsAreMonoAndMuteBeyondTheirRange) {
    std::unique_ptr<Sound> stereo;
    std::string error;
    EXPECT_EQ(Sound::Create(device, parsed(waveFileBytes(2, 100)), Sound::Positional, true, stereo, error),
              InvalidParam);
    // A refused Create() leaves the caller's pointer as it was.
    EXPECT_EQ(stereo, nullptr);

    // Set before the sound is made, because Create() reads the factor only once.
    device.setRolloffFactor(2.0f);
    EXPECT_EQ(device.setDistanceFactor(0.3f), Ok);
    auto sound = make(1, Sound::Positional, true);
    sound->setMinDistance(5);
    sound->setMaxDistance(100);
    sound->setMinDistance(0);  // not a distance: kept
    EXPECT_FLOAT_EQ(sound->minDistance(), 5);
    // The listener is still at the origin, so the distance is 50, within the maximum of 100.
    sound->setPosition({0, 0, 50});
    EXPECT_FALSE(sound->mutedByDistance());
    // From z = -80 to z = 50 is 130, beyond the maximum; the mute follows with commit().
    EXPECT_EQ(device.setListener({0, 0, -80}, {0, 0, 1}, {0, 1, 0}), Ok);
    device.commit();
    EXPECT_TRUE(sound->mutedByDistance());
    // Back at the origin the distance is 50 again, and the sound must be heard once more.
    device.setListener({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    device.commit();
    EXPECT_FALSE(sound->mutedByDistance());
}

// Sounds belong to their makers, who may delete them after the device is gone.
TEST(Device, SoundsOutliveTheirDevice) {
    // Declared outside the block, so that both sounds are still there when the device is destroyed
    // at its end.
    std::unique_ptr<Sound> plain, positional;
    {
        Device device;
        std::string error;
        ASSERT_EQ(device.open("", error), Ok) << error;
        ASSERT_EQ(Sound::Create(device, parsed(waveFileBytes(1, 22050)), Sound::Plain, false, plain, error), Ok);
        ASSERT_EQ(Sound::Create(device, parsed(waveFileBytes(1, 100)), Sound::Positional, true, positional, error), Ok);
        ASSERT_EQ(plain->play(true), Ok);
    }
    EXPECT_FALSE(plain->isPlaying());
    // The source was deleted with the device, so there is nothing left to start.
    EXPECT_EQ(plain->play(false), Uninitialized);
    EXPECT_EQ(plain->sampleOffset(), 0);
    // Without a device these two calls only store their values and must not reach OpenAL or the
    // old listener.
    positional->setPosition({1, 2, 3});
    positional->setMaxDistance(10);
    plain->stop();
    // The destructor finds a null device pointer and skips detach(), which would otherwise use a
    // destroyed device.
    plain.reset();
    positional.reset();
}

TEST(Capture, NoCaptureDeviceIsAClearError) {
    Capture capture;
    std::string error;
    // Whether this succeeds depends on the machine, so both outcomes are accepted and each is
    // checked for consistency.
    Result r = capture.open("", 22050, 4096, error);
    if (r == Ok) {
        // A machine with a microphone: recording starts and hands out what it has.
        EXPECT_EQ(capture.start(), Ok);
        std::vector<int16_t> samples(256);
        // Few samples or none may have arrived so soon after the start, so only the upper limit is
        // certain.
        EXPECT_LE(capture.read(samples), 256u);
        EXPECT_EQ(capture.stop(), Ok);
    } else {
        EXPECT_EQ(r, NoDriver);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(capture.start(), Uninitialized);
        EXPECT_EQ(capture.available(), 0u);
    }
    EXPECT_EQ(capture.open("", 0, 0, error), InvalidParam);
}

TEST(StreamOutput, RefilledFramesPlayInOrder) {
    StreamOutput stream;
    std::string error;
    // Four frames of 320 samples at 16000 Hz, 20 ms each.
    ASSERT_EQ(stream.openLoopback(16000, 320, 4, error), Ok) << error;
    ASSERT_EQ(stream.start(), Ok);
    EXPECT_TRUE(stream.isPlaying());
    // Nothing has been rendered yet, so no buffer can have finished, however much real time has
    // passed.
    EXPECT_EQ(stream.takePlayed(), 0);
    std::vector<int16_t> out(320 * 4);
    stream.render(out.data(), 320 * 2);
    EXPECT_EQ(stream.takePlayed(), 2);
    std::vector<int16_t> frames(320 * 3);
    // Different levels for the first frame and the rest make the order visible in the output.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i < 320 ? 1000 : -2000);
    EXPECT_FALSE(stream.refill(frames.data(), 3)) << "only played buffers take new frames";
    // Also shows that the refusal before it used up no played buffers: both are still there to
    // fill.
    ASSERT_TRUE(stream.refill(frames.data(), 2));
    // The silent buffers still queued play first, then the refilled ones in order.
    // The device's mixer smooths the edges between frames, so levels are compared
    // in the middle of each frame.
    out.assign(320 * 6, 0);
    // Six frames cover the two silent ones, the two refilled ones and two more after the queue has
    // run dry.
    stream.render(out.data(), 320 * 6);
    // Half of the first frame's level marks its start even when the edge is smoothed.
    const auto first = std::find_if(out.begin(), out.end(), [](int16_t s) { return s > 500; });
    ASSERT_NE(first, out.end());
    const size_t at = static_cast<size_t>(first - out.begin());
    // Two silent frames are 640 samples; the 16 allow the smoothed edge to begin a little early.
    EXPECT_GE(at, 320u * 2 - 16) << "after the two silent frames";
    // Both frames must fit after the start found, or the sums below would read past the end.
    ASSERT_LE(at + 640, out.size());
    const auto middle = [&](size_t start) {
        long sum = 0;
        // Averages the 160 samples from 80 to 239, leaving 80 at either end of a 320-sample frame
        // out of the comparison.
        for (size_t i = start + 80; i < start + 240; ++i) sum += out[i];
        return sum / 160;
    };
    EXPECT_NEAR(middle(at), 1000, 20);
    // The second refilled frame begins 320 samples later and carries the other level.
    EXPECT_NEAR(middle(at + 320), -2000, 40);
    stream.setVolume(-2000);
    EXPECT_NEAR(stream.gain(), 0.1f, 1e-6f);
    stream.stop();
    EXPECT_FALSE(stream.isPlaying());
}

TEST(StreamOutput, PlaysOnTheNullDeviceInRealTime) {
    StreamOutput stream;
    std::string error;
    // Ten frames of 20 ms make a ring of 200 ms.
    ASSERT_EQ(stream.open("", 16000, 320, 10, error), Ok) << error;
    ASSERT_EQ(stream.start(), Ok);
    int played = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Two frames take about 40 ms to play, so the five seconds matter only when the device does
    // not advance.
    while (played < 2 && std::chrono::steady_clock::now() < end) {
        played += stream.takePlayed();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(played, 2) << "20 ms frames leave the ring as the device plays them";
    std::vector<int16_t> frames(320 * 2, 0);
    // At least two buffers were taken above, so two frames must be accepted.
    EXPECT_TRUE(stream.refill(frames.data(), 2));
}

}  // namespace
}  // namespace mv2::audio
