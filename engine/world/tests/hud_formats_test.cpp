/*
 * Checks the functions that turn the display's numbers into text, along with the fade and lift of
 * rider tags and the average speed. In the largest test the texts are made while a table is built,
 * then a loop compares each with its exact string, leading and trailing spaces included. Distances
 * go in as feet and times as seconds, whatever unit the text shows.
 */
#include "engine/world/hud_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mv2::world {
namespace {

// LapText chooses by these fields: warm-up and repetition counts matter on an interval course
// alone, otherwise lap and laps decide, as in 2/10 although onWarmup is set. A total of 0 drops
// the slash, so the text is 7 and not 7/0.
LapProgress lapOf(bool interval, bool warmup, bool repeat, int lap, int warmupLaps, int reps, int laps) {
    LapProgress p;
    p.intervalCourse = interval;
    p.onWarmup = warmup;
    p.onRepeat = repeat;
    p.lap = lap;
    p.warmupLaps = warmupLaps;
    p.reps = reps;
    p.laps = laps;
    return p;
}

TEST(HudFormats, EveryValueReadsAsTheDisplayShowsIt) {
    // Stands for a garbled speed or time, which must come out as zeros and not as the word nan.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Gaps are rounded: 4000 ft is 1219 m, so 1.22 KM, and 1000 ft is 304.8 m, so 305 M; 528 ft,
    // just a tenth of a mile, is still in feet. The nearest rider's centimetres are cut instead:
    // 10 * 30.48 = 304.8 gives 304. The course clock counts up in the warm-up, then down to race
    // time plus warm-up, 600 + 60 - 100 = 560 s or 9:20. Past 660 s it blinks: 0:00 at .2 of a
    // second, blanks at .7.
    const struct {
        const char* name;
        std::string text, expected;
    } cases[] = {
        // Pace: 1118.707 / (8.05 / 1.609344) = 223.6 s, 1022.727 / 5 = 204.5 s, both truncated.
        {"pace per 500 m", PaceText(8.05f, 8.05f, true), "03:43 (03:43) "},
        {"pace per 500 yd", PaceText(5, 10, false), "03:24 (01:42) "},
        {"no pace below 0.5", PaceText(0.49f, 0, false), "00:00 (00:00) "},
        {"no pace of a garbled speed", PaceText(nan, -3, true), "00:00 (00:00) "},
        {"speed", SpeedText(12.5f, 11), "12.5 (11.0) "},
        {"time below an hour", RideTimeText(3599.5f, false), " 59:59.50 "},
        {"time of an hour", RideTimeText(3600, false), " 1:00:00 "},
        {"time of a frame with new data", RideTimeText(61.25f, true), "+1:01.25 "},
        {"time that is no number", RideTimeText(nan, false), " 0:00.00 "},
        {"metres", DistanceText(5280, true, true), "  1609 "},
        {"yards", DistanceText(5280, false, true), "  1760 "},
        {"kilometres", DistanceText(5280, true, false), "  1.61 "},
        {"miles", DistanceText(7920, false, false), "  1.50 "},
        {"warm-up lap", LapText(lapOf(true, true, false, 2, 3, 4, 0)), "2/3 "},
        {"repetition", LapText(lapOf(true, false, true, 4, 3, 4, 0)), "4/4 "},
        {"past the repetitions", LapText(lapOf(true, false, true, 5, 3, 4, 0)), "cooldown"},
        {"repetitions without a count", LapText(lapOf(true, false, true, 5, 3, 0, 0)), "5 "},
        {"interval course in neither phase", LapText(lapOf(true, false, false, 6, 3, 4, 0)), "6 "},
        {"lap of a lap race", LapText(lapOf(false, true, false, 2, 3, 4, 10)), "2/10 "},
        {"lap without a lap count", LapText(lapOf(false, false, false, 7, 0, 0, 0)), "7 "},
        {"heart rate", AverageValueText(150, 142), "150 (142)"},
        {"gear", GearText(7), "7 "},
        {"grade", GradeText(-2.54f), "-2.5 "},
        {"altitude", AltitudeText(1234.4f), "1234 "},
        {"clock without a race time", CourseClockText(125.7f, 0, 60), "2:05"},
        {"clock in the warm-up", CourseClockText(30.5f, 600, 60), "0:30"},
        {"clock in the race", CourseClockText(100, 600, 60), "9:20"},
        {"clock at the end, on", CourseClockText(700.2f, 600, 60), "0:00"},
        {"clock at the end, off", CourseClockText(700.7f, 600, 60), "     "},
        {"peloton leader", PelotonPlaceText(1), ": 1st"},
        {"peloton second", PelotonPlaceText(2), ": 2nd"},
        {"peloton third", PelotonPlaceText(3), ": 3rd"},
        {"peloton eleventh", PelotonPlaceText(11), ": 11th"},
        {"peloton last", PelotonPlaceText(16), ": 16th"},
        {"spectator's distance", SpectatorDistanceText(7920), ":  1.50"},
        {"kilometres ahead", GapText(4000, true), ": 1.22 KM"},
        {"metres ahead up to a kilometre", GapText(3281, true), ": 1000 M"},
        {"kilometres behind", GapText(-4000, true), ": <1.22> KM"},
        {"metres behind", GapText(-1000, true), ": <305> M"},
        {"miles ahead", GapText(600, false), ": 0.11 MI"},
        {"feet ahead up to a tenth of a mile", GapText(528, false), ": 528 FT"},
        {"miles behind", GapText(-600, false), ": <0.11> MI"},
        {"feet behind", GapText(-500, false), ": <500> FT"},
        {"side by side", GapText(0, false), ": 0 FT"},
        {"finish time", FinishText(3725.5f, 0, false, false, 2), "1:02:05.50 - 2nd"},
        {"finish distance in miles", FinishText(0, 26400, true, false, 1), " 5.00 - 1st"},
        {"finish distance in kilometres", FinishText(0, 26400, true, true, 4), " 8.05 - 4th"},
        {"race countdown", RaceCountdownText(3725.9f), "Race will start in: 01:02:05"},
        {"minutes to the next level", MinutesToNextLevelText(12), "12 min"},
        {"no minutes to the next level", MinutesToNextLevelText(0), "???"},
        {"drafting", DraftingText(0.25f), "Drafting:  25%"},
        {"nearest rider", NearestBikeText(10), "Dist to Nearest Bike: 304 cm"},
        {"nearest rider just in range", NearestBikeText(2148), "Dist to Nearest Bike: 65471 cm"},
        {"no rider in range", NearestBikeText(2149), "Dist to Nearest Bike: 65535 cm"},
        {"network rider's debug line", NetworkRiderDebugText(120, 35, 2.5f, 15, true),
         "  Latency: 120-35  OffsetDist:  2.50  Speed: 15.00 +"},
        {"own rider's debug line", OwnRiderDebugText(2640, 10560, 15840), "  D:  0.50  Tot:  2.00  Session:  3.00"},
        {"tag with name and speed", TagText("Ann", 15, false), "Ann: 15.0"},
        {"tag with the speed in km/h", TagText(nullptr, 10, true), "16.1"},
        {"tag with the name alone", TagText("Ann", std::nullopt, true), "Ann"},
        {"a name is text, not a format", TagText("%s%n%d", 1, false), "%s%n%d:  1.0"},
        {"a long name is cut, not overrun", FormatText("%s", std::string(600, 'x').c_str()), std::string(511, 'x')},
    };
    for (const auto& c : cases) {
        // Names the row in a failure; EXPECT_EQ then lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(HudFormats, TrainingEffectLevelsChangeAtEachWholeNumber) {
    using Colour = TrainingEffectLevel::Colour;
    // A whole number belongs to the level it opens: 2.0 is already Maintenance and 5.0 already
    // red. 4.9 stays in the level below, since the value is not rounded up first.
    const struct {
        float effect;
        const char* text;
        Colour colour;
    } cases[] = {
        {1.0f, "Minor (1.0)", Colour::Yellow},
        {2.0f, "Maintenance (2.0)", Colour::Yellow},
        {3.5f, "Improvement (3.5)", Colour::Green},
        {4.9f, "Major Improvement (4.9)", Colour::Green},
        {5.0f, "Temporary Overload! (5.0)", Colour::Red},
    };
    for (const auto& c : cases) {
        const TrainingEffectLevel level = TrainingEffectText(c.effect);
        EXPECT_EQ(level.text, c.text);
        EXPECT_EQ(level.colour, c.colour) << c.text;
    }
}

TEST(HudFormats, TagsFadeFrom160FeetAndSinkToFourFeetAboveTheRider) {
    const struct {
        float distance;
        std::optional<uint8_t> alpha;
    } fades[] = {{150, 255},          {159, 255},          {180, 127},        {199.9f, std::nullopt},
                 {200, std::nullopt}, {210, std::nullopt}, {0, std::nullopt}, {-5, std::nullopt}};
    // At 180 ft, half way from 160 to 200, alpha is half of 255, cut to 127. At 199.9 ft it would
    // be 255 * 0.1 / 40 = 0.6, which is cut to 0 and counts as no tag, like a distance of 0 or
    // less.
    for (const auto& f : fades) EXPECT_EQ(TagAlpha(f.distance), f.alpha) << f.distance << " ft";
    // The lift sinks with distance, from 5 ft near by through 4.5 at 40 ft to 4 at 80.
    EXPECT_EQ(TagLift(10), 5);
    EXPECT_EQ(TagLift(40), 4.5f);
    EXPECT_EQ(TagLift(80), 4);
}

TEST(HudFormats, AnAverageWithoutTimeIsNoSpeed) {
    // With no time a division would give infinity, so 0 is the answer wanted.
    EXPECT_EQ(AverageSpeed(5280, 0, false), 0);
    EXPECT_NEAR(AverageSpeed(5280, 360, false), 10.0f, 0.01f) << "a mile in six minutes, at 0.6818 mph per ft/s";
    // The same 10 mph in km/h: 10 * 1.609 = 16.09.
    EXPECT_NEAR(AverageSpeed(5280, 360, true), 16.09f, 0.02f);
}

}  // namespace
}  // namespace mv2::world
