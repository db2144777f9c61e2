/*
 * Checks the Computrainer byte protocol with no port, clock or session. A grade becomes four load
 * bytes, these go into a table of seven-byte commands, and incoming frames are aligned, validated
 * and decoded into a set of values. Both directions rest on one rule: only the last byte of a
 * frame has bit 0x80 set, which is how a reader finds the frame's end. Several tests therefore try
 * extreme grades and weights that could push another byte over that limit.
 */
#include "Ergolink/devices/computrainer/computrainer_protocol.h"

#include <gtest/gtest.h>

#include <deque>

namespace ergolink {
namespace {

// For a climb the grade is counted in tenths of a percent; the value byte holds half of it and the
// flag tells odd from even. At 2.5 %, 25 gives value 12 (0x0C), flag 0xC1 for the odd one, and
// check 0x61 - 12 = 0x55. Descents use command 0x0F and count the value down from 128: -2 % gives
// 128 - 10 = 0x76.
TEST(ComputrainerLoad, X41Grades) {
    struct Case {
        float grade;
        ComputrainerLoad load;
    } cases[] = {
        {-0.15f, kComputrainerNeutralLoad},  // g = -1 counts as flat
        {0.0f, {0x61, 0x08, 0x00, 0xE0}},   {5.0f, {0x48, 0x08, 0x19, 0xE0}},  {2.5f, {0x55, 0x08, 0x0C, 0xC1}},
        {15.0f, {0x16, 0x08, 0x4B, 0xE0}},  {22.0f, {0x16, 0x08, 0x4B, 0xE0}},  // clamped to 15 %
        {-2.0f, {0x63, 0x0F, 0x76, 0xE3}},  {-2.5f, {0x65, 0x0F, 0x74, 0xC2}}, {-9.0f, {0x06, 0x0F, 0x53, 0xE3}},
        {-10.0f, {0x06, 0x0F, 0x53, 0xE3}},  // clamped to -9 %
    };
    for (const auto& c : cases) EXPECT_EQ(ComputrainerLoadBytes(kComputrainerX41, c.grade), c.load) << c.grade;
}

// Climbs match the X41, but descents have other check and flag bytes: at -2 % the check is 0x61 +
// 10 = 0x6B. A tenth of a percent is already not flat here; it shows in the flag, as its half is
// cut to 0.
TEST(ComputrainerLoad, PC1And4543Grades) {
    for (int code : {kComputrainerPC1, kComputrainer4543}) {
        EXPECT_EQ(ComputrainerLoadBytes(code, 5.0f), (ComputrainerLoad{0x48, 0x08, 0x19, 0xE0}));
        EXPECT_EQ(ComputrainerLoadBytes(code, 0.1f), (ComputrainerLoad{0x61, 0x08, 0x00, 0xC1}));
        EXPECT_EQ(ComputrainerLoadBytes(code, -2.0f), (ComputrainerLoad{0x6B, 0x0F, 0x76, 0xC2}));
        EXPECT_EQ(ComputrainerLoadBytes(code, -0.1f), (ComputrainerLoad{0x62, 0x0F, 0x7F, 0xE3}));
        // Steep descents stop where the check byte would reach the end bit.
        EXPECT_EQ(ComputrainerLoadBytes(code, -10.0f), ComputrainerLoadBytes(code, -6.0f));
        // Half of 60 tenths is 30, and 0x61 + 30 = 0x7F, the largest byte without the end bit. One
        // step more would make it 0x80.
        EXPECT_EQ(ComputrainerLoadBytes(code, -6.0f).check, 0x7F);
    }
}

// Sweeps far past the clamps on both sides, -40 % to 40 % in tenths. An end bit in the check,
// command or value byte would make a reader close the frame too early.
TEST(ComputrainerLoad, NoGradeMakesAnEndByteOutOfPlace) {
    for (int code : {kComputrainerX41, kComputrainerPC1, kComputrainer4543}) {
        for (int tenths = -400; tenths <= 400; ++tenths) {
            ComputrainerLoad l = ComputrainerLoadBytes(code, float(tenths) / 10.0f);
            ASSERT_LT(l.check, 0x80) << code << " " << tenths;
            ASSERT_LT(l.command, 0x80) << code << " " << tenths;
            ASSERT_LT(l.value, 0x80) << code << " " << tenths;
            ASSERT_GE(l.flag, 0x80) << code << " " << tenths;
        }
    }
}

TEST(ComputrainerCommands, TablesCarryTheirValuesAndEndOnlyInByte6) {
    auto x41 = ComputrainerCommandTable(kComputrainerX41, kComputrainerNeutralLoad, 171, 0, 0);
    EXPECT_EQ(x41[0], (ComputrainerFrame{0x29, 0, 0, 0x16, 0x40, 0x00, 0xE0}));
    // The load's check byte comes first and its command, value and flag fill the last three
    // places. The X41 table carries the load in entry 1, the PC1 table in entry 0.
    EXPECT_EQ(x41[1], (ComputrainerFrame{0x61, 0, 0, 0x16, 0x08, 0x00, 0xE0}));
    // The weight is halved like a grade: 171 gives 85 (0x55) with the odd flag 0xC1, and 160 below
    // gives 80 (0x50) with 0xE0.
    EXPECT_EQ(x41[3], (ComputrainerFrame{0x06, 0, 0, 0x16, 0x18, 0x55, 0xC1}));  // 171 lb
    EXPECT_EQ(x41[7], (ComputrainerFrame{0x2A, 0, 0, 0x16, 0x3F, 0x7F, 0xE3}));
    auto pc1 = ComputrainerCommandTable(kComputrainerPC1, {0x48, 0x08, 0x19, 0xE0}, 160, 0, 0);
    EXPECT_EQ(pc1[0], (ComputrainerFrame{0x48, 0, 0, 0x16, 0x08, 0x19, 0xE0}));
    EXPECT_EQ(pc1[2], (ComputrainerFrame{0x00, 0, 0, 0x16, 0x18, 0x50, 0xE0}));
    EXPECT_EQ(pc1[6], pc1[7]);
    // A heavy rider still gives a value byte below the end bit.
    for (int code : {kComputrainerX41, kComputrainerPC1}) {
        // Half of 320 is 160 (0xA0), which would set the end bit, so the table must hold the value
        // lower.
        for (const auto& f : ComputrainerCommandTable(code, kComputrainerNeutralLoad, 320, 0, 0)) {
            for (int i = 0; i < 6; ++i) EXPECT_LT(f[size_t(i)], 0x80);
            EXPECT_GE(f[6], 0x80);
        }
    }
}

TEST(ComputrainerFrames, ResynchronisesPastGarbage) {
    std::deque<uint8_t> stream{0x00, 0x00, 0x00, 0x40, 0x0A, 0x00, 0xE0};
    ComputrainerFrame f{0xFF, 0x13, 0x7E, 0x00, 0x00, 0x00, 0x00};  // garbage first
    // Hands over one byte per call and returns false once the stream is empty, which is how the
    // reader learns that nothing more has come.
    auto next = [&](uint8_t& b) {
        if (stream.empty()) return false;
        b = stream.front();
        stream.pop_front();
        return true;
    };
    // The garbage has no end bit in its last place, so bytes are shifted in one at a time. After
    // seven of them the garbage is gone and E0 stands last.
    ASSERT_TRUE(ResynchroniseComputrainerFrame(kComputrainerX41, f, next));
    EXPECT_EQ(f, (ComputrainerFrame{0x00, 0x00, 0x00, 0x40, 0x0A, 0x00, 0xE0}));

    // Code 48 also wants bytes 0..2 zero: an ended frame with a non-zero head slides on.
    ComputrainerFrame g{0x01, 0x00, 0x00, 0x40, 0x0A, 0x00, 0xE0};
    EXPECT_TRUE(IsValidComputrainerFrame(kComputrainerX41, g));
    EXPECT_FALSE(IsValidComputrainerFrame(kComputrainer4543, g));
    stream = {0x00, 0x00, 0x00, 0x40, 0x0A, 0x00, 0xE0};
    // The end byte alone would pass this frame. For this code its leading 0x01 rules it out, so
    // the reader goes on to the next whole frame.
    ASSERT_TRUE(ResynchroniseComputrainerFrame(kComputrainer4543, g, next));
    EXPECT_EQ(g, (ComputrainerFrame{0x00, 0x00, 0x00, 0x40, 0x0A, 0x00, 0xE0}));

    ComputrainerFrame h{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    // The call before used up the stream, so the first request for a byte fails and the function
    // gives up instead of looping.
    EXPECT_FALSE(ResynchroniseComputrainerFrame(kComputrainerX41, h, next));  // nothing more came
}

// One set of values lives through all the calls, and a frame changes what it reports while the
// rest stays. Later checks can therefore rest on values set by earlier frames.
TEST(ComputrainerFrames, X41Values) {
    ComputrainerValues v;
    auto decode = [&](ComputrainerFrame f, bool cad = true, bool hr = true, bool extHr = false) {
        DecodeComputrainerFrame(kComputrainerX41, f, cad, hr, extHr, v);
    };
    decode({0, 0, 0, 0x40, 0x0A, 0x00, 0xE0});
    EXPECT_FLOAT_EQ(v.speed, 20.0f);
    // 0x0F stands for 70 and the rest is (2 x 12 + 1) x 0.02 = 0.5. The result is 0, not the 20
    // decoded before.
    decode({0, 0, 0, 0x40, 0x0F, 0x0C, 0xC1});  // 70.5 mph is out of range
    EXPECT_FLOAT_EQ(v.speed, 0.0f);
    decode({0, 0, 0, 0x40, 0x09, 0x32, 0xC2});  // 101 x 0.02 + 5 + 10
    EXPECT_NEAR(v.speed, 17.02f, 1e-4);
    // The value byte is doubled to 200, and the C2 ending adds 257. The same byte with E0 below
    // stays at 200.
    decode({0, 0, 0, 0x40, 0x10, 0x64, 0xC2});
    EXPECT_EQ(v.watts, 457);
    decode({0, 0, 0, 0x40, 0x10, 0x64, 0xE0});
    EXPECT_EQ(v.watts, 200);
    decode({0, 0, 0, 0x40, 0x34, 0x2D, 0xE0});
    EXPECT_EQ(v.cadence, 90);
    decode({0, 0, 0, 0x40, 0x18, 0x46, 0xE1});
    EXPECT_EQ(v.heartRate, 141);
    // This frame would read 160, but with an external heart-rate source the decoder leaves the 141
    // in place.
    decode({0, 0, 0, 0x40, 0x18, 0x50, 0xE0}, true, true, /*external heart rate*/ true);
    EXPECT_EQ(v.heartRate, 141);
    // With both sensors away the old 90 and 141 are cleared, even though this frame carries
    // neither value.
    decode({0, 0, 0, 0x40, 0x00, 0x00, 0xE0}, /*cadence sensor*/ false, /*heart-rate sensor*/ false);
    EXPECT_EQ(v.cadence, 0);
    EXPECT_EQ(v.heartRate, 0);
}

TEST(ComputrainerFrames, PC1Values) {
    ComputrainerValues v;
    v.cadence = 77;
    // The frame itself says 90 (2 x 45), so the 77 that remains shows that it was not used.
    DecodeComputrainerFrame(kComputrainerPC1, {0, 0, 0, 0x40, 0x34, 0x2D, 0xE0}, false, true, false, v);
    EXPECT_EQ(v.cadence, 77);  // the PC1 keeps the last cadence while the sensor is away
    DecodeComputrainerFrame(kComputrainerPC1, {0, 0, 0, 0x40, 0x0A, 0x40, 0xE0}, true, true, false, v);
    EXPECT_FLOAT_EQ(v.speed, 0.0f);  // no power yet: standing
    DecodeComputrainerFrame(kComputrainerPC1, {0, 0, 0, 0x40, 0x10, 0x10, 0xC2}, true, true, false, v);
    EXPECT_EQ(v.watts, 288);
    DecodeComputrainerFrame(kComputrainerPC1, {0, 0, 0, 0x40, 0x0A, 0x40, 0xE0}, true, true, false, v);
    EXPECT_NEAR(v.speed, 450 * 0.05f + 0.3f, 1e-4);
    // 1450 x 0.05 + 0.3 would be 72.8. Where the X41 drops to 0 for a speed out of range, the PC1
    // holds the last one.
    DecodeComputrainerFrame(kComputrainerPC1, {0, 0, 0, 0x40, 0x0F, 0x40, 0xE0}, true, true, false, v);
    EXPECT_NEAR(v.speed, 450 * 0.05f + 0.3f, 1e-4);  // n of 1450 keeps the previous speed
}

// Byte 3 decides whether a frame speaks of sensors at all, and byte 4 says which are present. 0x5D
// differs from 0x59 in bit 0x04 alone, and that brings the cadence sensor back. The flags carry
// over between calls, so each step starts from the result of the one before.
TEST(ComputrainerFrames, SensorPresence) {
    bool cad = false, hr = false;
    ApplyComputrainerSensorPresence({0, 0, 0, 0x40, 0x5E, 0, 0xE0}, cad, hr);
    EXPECT_TRUE(cad && hr);
    ApplyComputrainerSensorPresence({0, 0, 0, 0x20, 0x59, 0, 0xE0}, cad, hr);
    EXPECT_FALSE(cad || hr);
    ApplyComputrainerSensorPresence({0, 0, 0, 0x20, 0x5D, 0, 0xE0}, cad, hr);
    EXPECT_TRUE(cad);
    EXPECT_FALSE(hr);
    ApplyComputrainerSensorPresence({0, 0, 0, 0x10, 0x5A, 0, 0xE0}, cad, hr);  // other classes say nothing
    EXPECT_TRUE(cad);
    EXPECT_FALSE(hr);
}

}  // namespace
}  // namespace ergolink
