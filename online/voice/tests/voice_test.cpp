/*
 * Drives the voice API from outside with scripted microphones, outputs and a clock, so that each
 * 20 ms step happens when a test says so. The capture tests produce samples and look at the
 * packets made from them; the playback tests queue packets, let frames of time pass and look at
 * the sources and the samples heard. Most of them use codec 0, whose raw samples can be written
 * and read by hand, while one test sends a tone through codec 3 from microphone to speaker. The
 * last test leaves the fixture and runs on the audio layer itself. In each setup the codec is
 * chosen before a device is made, because device creation fails without one.
 */
#include "online/voice/voice.h"

#include "online/voice/tests/voice_fixture.h"
#include "online/voice/voice_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace mv2::online {
namespace {

TEST_F(VoiceTest, CodecsGiveTheirFrameSizes) {
    ASSERT_EQ(VoiceSetCodec(0), 1);
    EXPECT_EQ(VoiceSamplesPerFrame(), 320);
    EXPECT_EQ(VoiceEncodedFrameBytes(), 640) << "raw: two bytes a sample";
    // Starts at the raw size, so codec 1 has to be smaller than raw and each later codec smaller
    // than the one before.
    int last = 640;
    for (int c = 1; c <= 5; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(VoiceSetCodec(c), 1);
        EXPECT_EQ(VoiceSamplesPerFrame(), 320) << "wide band: 20 ms";
        EXPECT_GT(VoiceEncodedFrameBytes(), 0);
        EXPECT_LT(VoiceEncodedFrameBytes(), last) << "lower quality, fewer bytes";
        last = VoiceEncodedFrameBytes();
    }
    EXPECT_EQ(VoiceSetCodec(6), 0);
    EXPECT_EQ(VoiceSetCodec(-1), 0);
    VoiceSetSampleRate(8000);
    ASSERT_EQ(VoiceSetCodec(3), 1);
    EXPECT_EQ(VoiceSamplesPerFrame(), 160) << "narrow band";
    VoiceSetSampleRate(11025);
    // The refused call also leaves no codec active, which the device creation below relies on.
    EXPECT_EQ(VoiceSetCodec(3), 0) << "Speex has no mode for this rate";
    EXPECT_EQ(VoiceNewDevice(GVIDefaultDevice, GVIPlaybackDevice), nullptr) << "no codec, no device";
}

// 20 ms is 320 samples at 16000 Hz and 160 at 8000, so the frame size shows which rate the codec
// was given.
TEST_F(VoiceTest, StartUpSetsTheRateBackTo8000) {
    EXPECT_EQ(VoiceSetSampleRate(16000), 32000);
    ASSERT_EQ(VoiceStartup(nullptr), 1);
    ASSERT_EQ(VoiceSetCodec(0), 1);
    EXPECT_EQ(VoiceSamplesPerFrame(), 160);
}

class CaptureTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        ASSERT_EQ(VoiceSetCodec(0), 1);  // raw samples, so packets can be read back
        device = VoiceNewDevice(GVIDefaultDevice, GVICaptureDevice);
        ASSERT_NE(device, nullptr);
        // The newest capture belongs to the device just made; tests feed it samples through this
        // pointer.
        mic = captures().back();
        ASSERT_EQ(VoiceStartDevice(device, GVICaptureDevice), 1);
    }
    // One capture call for `frames` new frames; the packet's length comes back.
    int capture(int frames, int* length, double* volume = nullptr) {
        mic->produce(frames * 320);
        // Room for eight raw frames, more than the tests ask for in one call, so the buffer does
        // not limit the packet here.
        packet.assign(640 * 8, 0);
        *length = static_cast<int>(packet.size());
        return VoiceCapturePacket(device, packet.data(), length, &stamp, volume);
    }
    // Raw packets hold each sample with its high byte first.
    int16_t sample(int i) const { return static_cast<int16_t>((packet[2 * i] << 8) | packet[2 * i + 1]); }

    GVIDevice* device = nullptr;
    ToneCapture* mic = nullptr;
    std::vector<uint8_t> packet;
    uint16_t stamp = 0;
};

TEST_F(CaptureTest, ThresholdZeroSendsEveryFrame) {
    int length = 0;
    EXPECT_EQ(capture(3, &length), 1);
    EXPECT_EQ(length, 1920) << "three frames of 640 bytes";
    EXPECT_EQ(stamp, 0);
    EXPECT_EQ(capture(1, &length), 1);
    // The first packet took frames 0, 1 and 2, so the next one starts at 3.
    EXPECT_EQ(stamp, 3) << "stamps count frames";
}

TEST_F(CaptureTest, SilenceBelowTheThresholdIsConsumedButNotSent) {
    VoiceSetCaptureThreshold(device, 0.5);
    int length = 0;
    EXPECT_EQ(capture(2, &length), 0);
    // The length is set even when the call returns 0, so the return value alone says whether to
    // send.
    EXPECT_EQ(length, 1280) << "the frames were taken";
    EXPECT_EQ(VoiceGetAvailableCaptureBytes(device), 0);

    // A loud frame, then silence: talking holds for 19 more frames.
    mic->generator = [](long n) { return tone(n, 440, 0.9); };
    EXPECT_EQ(capture(1, &length), 1);
    mic->generator = [](long) { return int16_t(0); };
    int held = 0;
    while (capture(1, &length) == 1) ++held;
    EXPECT_EQ(held, 19);

    // With the volume asked for, the peak decides and is returned.
    mic->generator = [](long n) { return static_cast<int16_t>(n % 2 ? 16384 : -100); };
    double volume = -1;
    EXPECT_EQ(capture(1, &length, &volume), 1);
    EXPECT_DOUBLE_EQ(volume, 0.5);
    mic->generator = [](long) { return int16_t(8000); };
    // 8000 / 32768 is about 0.24, below the threshold, so only the hold keeps this frame talking.
    EXPECT_EQ(capture(1, &length, &volume), 1) << "still held after the loud frame";
    VoiceSetCaptureThreshold(device, 1.5);
    EXPECT_DOUBLE_EQ(VoiceGetCaptureThreshold(device), 1.0);
}

TEST_F(CaptureTest, AStoppedDeviceSkipsItsFramesAndTheGainScales) {
    VoiceStopDevice(device, GVICaptureDevice);
    EXPECT_EQ(VoiceIsDeviceStarted(device, GVICaptureDevice), 0);
    // The microphone goes on producing while the device is stopped; its two frames are taken and
    // thrown away, so no old sound is sent after the restart.
    int length = 0;
    EXPECT_EQ(capture(2, &length), 0);
    EXPECT_EQ(length, 1280);
    ASSERT_EQ(VoiceStartDevice(device, GVICaptureDevice), 1);
    mic->generator = [](long) { return int16_t(10000); };
    VoiceSetDeviceVolume(device, GVICaptureDevice, 0.25);
    EXPECT_EQ(capture(1, &length), 1);
    EXPECT_EQ(stamp, 2) << "skipped frames still count";
    // 10000 x 0.25 = 2500: the gain is applied before the samples are packed.
    EXPECT_EQ(sample(0), 2500);

    // A packet takes only as many frames as its buffer holds.
    mic->produce(5 * 320);
    std::vector<uint8_t> small(640 * 2);
    length = static_cast<int>(small.size());
    EXPECT_EQ(VoiceCapturePacket(device, small.data(), &length, &stamp, nullptr), 1);
    EXPECT_EQ(length, 1280);
    // Two of the five frames fit in 1280 bytes; the other three stay waiting for the next call.
    EXPECT_EQ(VoiceGetAvailableCaptureBytes(device), 3 * 640);
}

class PlaybackTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        ASSERT_EQ(VoiceSetCodec(0), 1);
        device = VoiceNewDevice(GVIDefaultDevice, GVIPlaybackDevice);
        ASSERT_NE(device, nullptr);
        out = playbacks().back();
        ASSERT_EQ(VoiceStartDevice(device, GVIPlaybackDevice), 1);
    }
    std::vector<uint8_t> rawFrames(int frames, int16_t level) {
        std::vector<uint8_t> p;
        for (int i = 0; i < frames * 320; ++i) {
            // Writes the high byte first, the order of codec 0. The cast to unsigned comes before
            // the shift so that a negative level is split by its bits.
            p.push_back(static_cast<uint8_t>(static_cast<uint16_t>(level) >> 8));
            p.push_back(static_cast<uint8_t>(level));
        }
        return p;
    }
    void play(int source, uint16_t stamp, int frames, int16_t level, int mute = 0) {
        const std::vector<uint8_t> p = rawFrames(frames, level);
        VoicePlayPacket(device, p.data(), static_cast<int>(p.size()), source, stamp, mute);
    }
    // Frames waiting for a talker. 0 means the talker holds a source with an empty queue, as a
    // muted one does; -1 means it holds no source.
    int queued(int source) {
        for (const auto& s : device->playback.sources) {
            if (s.inUse && s.id == source) {
                int n = 0;
                for (auto* f = s.queue; f; f = f->next) ++n;
                return n;
            }
        }
        return -1;
    }
    // Time passes by frames of 20 ms: the output plays, voice refills it.
    void run(int frames) {
        // The order matters: the clock moves on, the output plays 320 samples, and only then can
        // VoiceUpdate see the free room and refill it.
        for (int i = 0; i < frames; ++i) {
            clock.advanceMs(20);
            out->render(320);
            VoiceUpdate();
        }
    }

    GVIDevice* device = nullptr;
    LoopbackPlayback* out = nullptr;
};

TEST_F(PlaybackTest, ANinthTalkerWaitsForAFreeSource) {
    for (int talker = 1; talker <= 8; ++talker) play(talker, 0, 3, 100);
    play(9, 0, 3, 100);
    EXPECT_EQ(queued(9), -1) << "eight talkers hold audio";
    for (int talker = 1; talker <= 8; ++talker) EXPECT_EQ(queued(talker), 3);
    int talking[16];
    // The jitter delay of 10 frames and the 3 queued frames end after 13, so 20 frames are enough
    // to free the sources.
    run(20);
    EXPECT_EQ(VoiceListTalkingSources(device, talking, 16), 0) << "their audio played and they stopped";
    play(9, 100, 3, 100);
    EXPECT_EQ(queued(9), 3);
}

TEST_F(PlaybackTest, RepeatsAddNothingAndMutedTalkersOnlyShowAsTalking) {
    play(1, 0, 2, 1000);
    play(1, 0, 2, 1000);
    EXPECT_EQ(queued(1), 2) << "a stamp already queued adds nothing";
    play(2, 0, 2, 1000, 1);
    EXPECT_EQ(queued(2), 0);
    EXPECT_EQ(VoiceIsSourceTalking(device, 2), 1);
    EXPECT_EQ(VoiceIsSourceTalking(device, 1), 0) << "talking once its audio plays";
    bool talked = false;
    // Steps one frame at a time because the talker shows as talking only while its audio plays,
    // and a single long run would pass over that.
    for (int i = 0; i < 20 && !talked; ++i) {
        run(1);
        talked = VoiceIsSourceTalking(device, 1) == 1;
    }
    EXPECT_TRUE(talked);
    run(20);
    EXPECT_EQ(VoiceIsSourceTalking(device, 1), 0) << "its audio played: it stopped";
    // Two frames of talker 1 at level 1000 came out, and nothing of talker 2.
    const long loud = std::count_if(out->heard.begin(), out->heard.end(), [](int16_t s) { return s > 900; });
    // Two frames are 640 samples. One frame (320) or three (960) would fall outside these bounds.
    EXPECT_GT(loud, 500);
    EXPECT_LT(loud, 700);
}

TEST_F(PlaybackTest, VolumeIsKeptInHundredthsOfADecibel) {
    VoiceSetDeviceVolume(device, GVIPlaybackDevice, 0.5);
    // 2000 x ln 0.5 is -1386.29, rounded to -1386. Turning it back gives about 0.50007, hence the
    // tolerance in the next check.
    EXPECT_EQ(out->volume, -1386);
    EXPECT_NEAR(VoiceGetDeviceVolume(device, GVIPlaybackDevice), 0.5, 0.001);
    VoiceSetDeviceVolume(device, GVIPlaybackDevice, 1.5);
    EXPECT_EQ(out->volume, 0);
    EXPECT_DOUBLE_EQ(VoiceGetDeviceVolume(device, GVIPlaybackDevice), 1.0);
    VoiceSetDeviceVolume(device, GVIPlaybackDevice, 0.0);
    // The logarithm of 0 has no finite value, so silence has a fixed level of its own.
    EXPECT_EQ(out->volume, -10000);
}

TEST_F(PlaybackTest, PacketsWaitForAStartedDeviceAndLateOnesAreDropped) {
    VoiceStopDevice(device, GVIPlaybackDevice);
    play(1, 0, 2, 100);
    // A packet given to a stopped device is dropped: it does not even claim a source.
    EXPECT_EQ(queued(1), -1);
    ASSERT_EQ(VoiceStartDevice(device, GVIPlaybackDevice), 1);
    play(1, 0, 1, 100);  // plays at frame 10, behind the jitter delay
    run(5);
    // Stamps wrap at 16 bits, so 65530 is -6. Stamp 0 is due at frame 10, which puts this one at
    // frame 4, and five frames have already gone by.
    play(1, 65530, 1, 100);  // six frames earlier: its time has passed
    EXPECT_EQ(queued(1), 1);
}

TEST_F(PlaybackTest, TheClockCatchesUpAfterAStall) {
    run(3);
    // A second is 50 frames of 20 ms, but the output renders only one of them, so the clock must
    // follow the time passed and not the samples played.
    const uint16_t before = device->playback.frameClock;
    clock.advanceMs(1000);  // the program stalled for a second
    out->render(320);
    VoiceUpdate();
    const int moved = device->playback.frameClock - before;
    EXPECT_GE(moved, 40) << "the missed second is skipped";
    EXPECT_LE(moved, 60);
}

TEST_F(VoiceTest, AToneCrossesALossyRelayAndComesOutAtItsFrequency) {
    ASSERT_EQ(VoiceSetCodec(3), 1);
    GVIDevice* mic = VoiceNewDevice(GVIDefaultDevice, GVICaptureDevice);
    GVIDevice* speaker = VoiceNewDevice(GVIDefaultDevice, GVIPlaybackDevice);
    ASSERT_TRUE(mic && speaker);
    ToneCapture* voice = captures().back();
    LoopbackPlayback* out = playbacks().back();
    double amplitude = 0.5;
    // Holds the amplitude by reference, so the louder second part needs only a new value, with the
    // tone running on unbroken.
    voice->generator = [&amplitude](long n) { return tone(n, 440, amplitude); };
    VoiceStartDevice(mic, GVICaptureDevice);
    VoiceStartDevice(speaker, GVIPlaybackDevice);

    struct Packet {
        std::vector<uint8_t> bytes;
        uint16_t stamp;
    };
    std::vector<Packet> held;  // a lossy relay: it loses some and holds others back a frame
    int sent = 0;
    bool lossy = true;
    std::vector<int> talkers = {1};
    auto deliver = [&](const Packet& p) {
        for (int talker : talkers) {
            VoicePlayPacket(speaker, p.bytes.data(), static_cast<int>(p.bytes.size()), talker, p.stamp, 0);
        }
    };
    // One 20 ms step of the whole path: microphone, capture, relay, speaker, then time moves on.
    auto frame = [&] {
        voice->produce(320);
        Packet p{std::vector<uint8_t>(256), 0};
        int length = static_cast<int>(p.bytes.size());
        if (VoiceCapturePacket(mic, p.bytes.data(), &length, &p.stamp, nullptr) == 1) {
            p.bytes.resize(static_cast<size_t>(length));
            ++sent;
            // Loss is tested first, so packet 70, a multiple of both 10 and 7, is lost and not
            // held.
            if (lossy && sent % 10 == 0) {
                // lost
            } else if (lossy && sent % 7 == 0) {
                held.push_back(p);
            } else {
                deliver(p);
                // Held packets go after the newer one, so they arrive out of order: packet 7
                // follows packet 8, and the jitter delay has to put it back in place.
                for (const Packet& late : held) deliver(late);
                held.clear();
            }
        }
        clock.advanceMs(20);
        out->render(320);
        VoiceUpdate();
    };

    // One talker: the tone comes through the codec, the losses and the jitter delay.
    for (int i = 0; i < 75; ++i) frame();
    ASSERT_EQ(out->heard.size(), 75u * 320);
    const size_t end = out->heard.size();
    // Only the last 16000 samples, one second, are measured; the first half second holds the
    // jitter delay and the start of the tone.
    EXPECT_NEAR(frequencyOf(out->heard, end - 16000, end), 440.0, 10.0);
    const int peak = *std::max_element(out->heard.begin() + static_cast<long>(end - 16000), out->heard.end());
    EXPECT_GT(peak, 4000) << "the tone is heard, not silence";

    // Two talkers, loud, whose sum is beyond the 16-bit range: it clips, never wraps.
    amplitude = 0.9;
    lossy = false;
    talkers = {1, 2};
    const size_t from = out->heard.size();
    for (int i = 0; i < 75; ++i) frame();
    const size_t to = out->heard.size();
    int atLimit = 0, leaps = 0;
    // Skips half a second so that the second talker is past its own jitter delay.
    for (size_t i = from + 8000; i < to; ++i) {
        atLimit += std::abs(out->heard[i]) > 32000;
        // Two tones of 0.9 add up to about 58980. At 440 Hz even that sum moves by no more than
        // about 10200 between samples, while a wrap would leap by about 65536.
        leaps += std::abs(out->heard[i] - out->heard[i - 1]) > 25000;
    }
    EXPECT_GT(atLimit, 1000) << "the sum reaches the limit";
    EXPECT_EQ(leaps, 0) << "a wrapped sample would leap from one end of the range to the other";
    EXPECT_NEAR(frequencyOf(out->heard, from + 8000, to), 440.0, 10.0);
}

// Has no fixture, so it starts and cleans up voice itself.
TEST(VoiceOnTheNullDevice, PlaysThroughOpenAlAndHasNoMicrophone) {
    ASSERT_EQ(VoiceStartup(nullptr), 1);
    VoiceSetSampleRate(16000);
    ASSERT_EQ(VoiceSetCodec(3), 1);
    VoiceDeviceInfo devices[8];
    const int count = VoiceListDevices(devices, 8, GVICaptureAndPlayback);
    ASSERT_GE(count, 1);
    EXPECT_EQ(devices[0].types, GVIPlaybackDevice) << "the null driver plays and records nothing";
    EXPECT_EQ(devices[0].defaultTypes, GVIPlaybackDevice);
    EXPECT_EQ(VoiceListDevices(devices, 8, GVICaptureDevice), 0);

    GVIDevice* speaker = VoiceNewDevice(devices[0].id, GVIPlaybackDevice);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(VoiceStartDevice(speaker, GVIPlaybackDevice), 1);
    EXPECT_EQ(VoiceIsDeviceStarted(speaker, GVIPlaybackDevice), 1);
    VoiceUpdate();
    EXPECT_EQ(VoiceNewDevice(GVIDefaultDevice, GVICaptureDevice), nullptr);
    // 3 is both directions at once; a device has exactly one.
    EXPECT_EQ(VoiceNewDevice(GVIDefaultDevice, 3), nullptr);
    GVIGuid unknown{};
    unknown.bytes[0] = 1;
    // An id that is neither the default nor made from a listed name opens nothing.
    EXPECT_EQ(VoiceNewDevice(unknown, GVIPlaybackDevice), nullptr);
    VoiceCleanup();
}

}  // namespace
}  // namespace mv2::online
