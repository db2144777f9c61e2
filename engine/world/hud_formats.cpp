/*
 * Turns ride values into the short strings the heads-up display draws. The functions share no
 * state and need no call order: each takes its numbers as arguments, converts units, picks a form
 * by range or mode, and in most cases finishes in FormatText. Clock-like texts first replace a
 * non-finite time with 0 and take whole seconds through one clamped conversion, then split these
 * by division and remainder. The last two functions return numbers instead, the height and opacity
 * of a rider tag by distance.
 */
#include "engine/world/hud_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace mv2::world {

namespace {

constexpr float kFeetPerMile = 5280;
constexpr float kKmhPerMph = 1.609344f;
// 3600 / 5280, the seconds of an hour over the feet of a mile, rounded to four places.
constexpr float kMphPerFeetPerSecond = 0.6818f;

// Whole seconds of a time, held where the display's arithmetic stays in range (a
// garbled time must not overflow the conversion).
int64_t wholeSeconds(double seconds) { return static_cast<int64_t>(std::clamp(seconds, 0.0, 1e9)); }

}  // namespace

// Formats into a fixed buffer, so a result longer than 511 characters is cut there. A formatting
// error gives an empty string.
std::string FormatText(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) return {};
    // vsnprintf returns the length the full text would have had, not what it stored. Without the
    // minimum, a long name would make the string read past the end of the buffer.
    return std::string(line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1)));
}

int PaceSeconds(float speed, bool metric) {
    // Written as a negated comparison so that NaN also returns 0; it also keeps near-zero speeds
    // out of the division.
    if (!(speed >= 0.5f)) return 0;
    // The metric speed goes back to mph first, because both constants are divided by mph. At 36
    // km/h that is 22.37 mph, and 1118.707 / 22.37 gives 50 s per 500 m; at 20 mph, 1022.727 / 20
    // gives 51 s per 500 yd.
    const double seconds = metric ? 1118.707 / (speed / kKmhPerMph) : 1022.727 / speed;
    return static_cast<int>(seconds);
}

float AverageSpeed(float feet, float seconds, bool metric) {
    if (!(seconds > 0)) return 0;
    // Feet per second to mph: 5280 ft in 360 s is 14.67 ft/s, about 10 mph or 16.1 km/h.
    const float mph = feet / seconds * kMphPerFeetPerSecond;
    return metric ? mph * kKmhPerMph : mph;
}

std::string PaceText(float speed, float averageSpeed, bool metric) {
    const int now = PaceSeconds(speed, metric), average = PaceSeconds(averageSpeed, metric);
    return FormatText("%02d:%02d (%02d:%02d) ", now / 60, now % 60, average / 60, average % 60);
}

std::string SpeedText(float speed, float averageSpeed) { return FormatText("%3.1f (%3.1f) ", speed, averageSpeed); }

std::string RideTimeText(float seconds, bool newData) {
    const char sign = newData ? '+' : ' ';
    const double t = std::isfinite(seconds) ? std::max(0.0, static_cast<double>(seconds)) : 0.0;
    const int64_t whole = wholeSeconds(t);
    if (whole < 3600) {
        // The fraction is truncated, never rounded up, so hundredths cannot reach 100. 125.5 s
        // shows as 2:05.50, while 3725 s takes the other form, 1:02:05.
        const int hundredths = static_cast<int>((t - static_cast<double>(whole)) * 100);
        return FormatText("%c%d:%02d.%02d ", sign, static_cast<int>(whole / 60), static_cast<int>(whole % 60),
                          hundredths);
    }
    return FormatText("%c%lld:%02d:%02d ", sign, static_cast<long long>(whole / 3600),
                      static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
}

std::string DistanceText(float feet, bool metric, bool meters) {
    // 3000 ft shows as 914 metres or 1000 yards.
    if (meters) return FormatText("%6.0f ", metric ? feet / kFeetPerMile * 1609.344f : feet / 3);
    return FormatText("%6.2f ", metric ? feet * 0.0003048f : feet / kFeetPerMile);
}

std::string LapText(const LapProgress& p) {
    if (p.intervalCourse) {
        if (p.onWarmup) return FormatText("%d/%d ", p.lap, p.warmupLaps);
        // With 4 repetitions, lap 3 gives "3/4 " and lap 5 gives "cooldown". Without a repetition
        // count the plain lap number below is used.
        if (p.onRepeat && p.reps != 0) return p.lap <= p.reps ? FormatText("%d/%d ", p.lap, p.reps) : "cooldown";
        return FormatText("%d ", p.lap);
    }
    if (p.laps != 0) return FormatText("%d/%d ", p.lap, p.laps);
    return FormatText("%d ", p.lap);
}

std::string AverageValueText(int live, int average) { return FormatText("%d (%ld)", live, static_cast<long>(average)); }
std::string GearText(int gear) { return FormatText("%d ", gear); }
std::string GradeText(float grade) { return FormatText("%3.1f ", grade); }
std::string AltitudeText(float altitude) { return FormatText("%1.0f ", altitude); }

std::string CourseClockText(float elapsed, int raceTime, int warmupTime) {
    const int64_t e = wholeSeconds(std::isfinite(elapsed) ? elapsed : 0);
    if (raceTime < 1) return FormatText("%d:%02d", static_cast<int>(e / 60), static_cast<int>(e % 60));
    const int64_t warmup = warmupTime, race = raceTime;
    // Counts down the warm-up, then starts again with the race. With a warm-up of 300 s and a race
    // of 1200 s, 100 s elapsed leaves 200 (3:20) and 400 s leaves 1100 (18:20). The sums are
    // 64-bit so that two large int settings cannot overflow.
    int64_t remaining = e < warmup ? warmup - e : warmup + race - e;
    if (e > warmup + race) remaining = 0;
    if (remaining > 0) return FormatText("%d:%02d", static_cast<int>(remaining / 60), static_cast<int>(remaining % 60));
    // Time is up: the clock blinks, half a second on and half a second off.
    const int64_t halfSeconds = wholeSeconds(std::isfinite(elapsed) ? elapsed * 2.0 : 0);
    // Even half seconds show the zero, odd ones blanks: 1500.0 s gives 3000 and "0:00", 1500.5 s
    // gives 3001 and blanks.
    return halfSeconds % 2 == 0 ? "0:00" : "     ";
}

const char* PlaceSuffix(int place) {
    switch (place) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

std::string PelotonPlaceText(int place) { return FormatText(": %d%s", place, PlaceSuffix(place)); }

std::string SpectatorDistanceText(float feet) { return FormatText(": %5.2f", feet / kFeetPerMile); }

std::string GapText(float gap, bool metric) {
    // The unit changes at a kilometre (3281 ft), or at a tenth of a mile.
    if (metric) {
        // Exactly 3281 ft still shows as 1000 M, since only a larger gap switches to kilometres.
        if (gap >= 0) return gap > 3281 ? FormatText(": %4.2f KM", gap / 3281) : FormatText(": %1.0f M", gap * 0.3048f);
        return gap < -3281 ? FormatText(": <%4.2f> KM", -gap / 3281) : FormatText(": <%1.0f> M", -gap * 0.3048f);
    }
    if (gap >= 0) return gap > 528 ? FormatText(": %4.2f MI", gap / kFeetPerMile) : FormatText(": %1.0f FT", gap);
    // The gap is negated because the brackets stand for the minus sign: -600 ft gives ": <0.11>
    // MI".
    return gap < -528 ? FormatText(": <%4.2f> MI", -gap / kFeetPerMile) : FormatText(": <%1.0f> FT", -gap);
}

std::string FinishText(float finishTime, float finishDistance, bool timedRace, bool metric, int place) {
    // A race over a set time is decided by distance, so that is the result shown here; otherwise
    // the time is, 3725.25 s in second place giving "1:02:05.25 - 2nd".
    if (timedRace) {
        const float distance = metric ? finishDistance * 0.0003048f : finishDistance / kFeetPerMile;
        return FormatText("%5.2f - %d%s", distance, place, PlaceSuffix(place));
    }
    const double t = std::isfinite(finishTime) ? std::max(0.0, static_cast<double>(finishTime)) : 0.0;
    const int64_t whole = wholeSeconds(t);
    const int hundredths = static_cast<int>((t - static_cast<double>(whole)) * 100);
    return FormatText("%d:%02d:%02d.%02d - %d%s", static_cast<int>(whole / 3600), static_cast<int>(whole / 60 % 60),
                      static_cast<int>(whole % 60), hundredths, place, PlaceSuffix(place));
}

std::string RaceCountdownText(float secondsToStart) {
    const int64_t s = wholeSeconds(std::isfinite(secondsToStart) ? secondsToStart : 0);
    return FormatText("Race will start in: %02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                      static_cast<int>(s % 60));
}

TrainingEffectLevel TrainingEffectText(float e) {
    using Colour = TrainingEffectLevel::Colour;
    // The tests run upwards, so each limit belongs to the higher level: 2.0 is already
    // Maintenance. The level comes from the unrounded value, so 1.96 reads "Minor (2.0)".
    if (e < 2) return {FormatText("Minor (%3.1f)", e), Colour::Yellow};
    if (e < 3) return {FormatText("Maintenance (%3.1f)", e), Colour::Yellow};
    if (e < 4) return {FormatText("Improvement (%3.1f)", e), Colour::Green};
    if (e < 5) return {FormatText("Major Improvement (%3.1f)", e), Colour::Green};
    return {FormatText("Temporary Overload! (%3.1f)", e), Colour::Red};
}

std::string MinutesToNextLevelText(int minutes) { return minutes < 1 ? "???" : FormatText("%d min", minutes); }

std::string DraftingText(float fraction) { return FormatText("Drafting: %3.0f%%", fraction * 100); }

std::string NearestBikeText(float feet) {
    const float cm = feet * 30.48f;
    // A rider's default distance of 2149 ft is 65501.5 cm and so shows as 65535. Negative
    // distances show as 0.
    const int shown = cm < 65501 ? static_cast<int>(std::max(cm, 0.0f)) : 65535;
    return FormatText("Dist to Nearest Bike: %d cm", shown);
}

std::string NetworkRiderDebugText(int64_t latency, int32_t updateAge, float offsetDistance, float speed, bool flagged) {
    return FormatText("  Latency: %ld-%d  OffsetDist: %5.2f  Speed: %5.2f %c", static_cast<long>(latency), updateAge,
                      offsetDistance, speed, flagged ? '+' : ' ');
}

std::string OwnRiderDebugText(float lapDistance, float totalDistance, float rideDistance) {
    return FormatText("  D: %5.2f  Tot: %5.2f  Session: %5.2f", lapDistance / kFeetPerMile,
                      totalDistance / kFeetPerMile, rideDistance / kFeetPerMile);
}

std::string TagText(const char* name, std::optional<float> speed, bool metric) {
    // The optional is a by-value parameter, so the conversion leaves the caller's speed alone.
    if (speed && metric) *speed *= kKmhPerMph;
    if (name && speed) return FormatText("%s: %4.1f", name, *speed);
    if (speed) return FormatText("%4.1f", *speed);
    if (name) return name;
    return {};
}

float TagLift(float d) {
    if (d < 20) return 5;
    if (d > 60) return 4;
    // Linear between the two limits: at 40 ft the lift is 5 - 20 / 40 = 4.5.
    return 5 - (d - 20) / 40;
}

std::optional<uint8_t> TagAlpha(float d) {
    if (!(d > 0 && d < 200)) return std::nullopt;
    if (d <= 160) return 255;
    // 6.375 is 255 / 40, which spreads the full alpha over the last 40 ft: 180 ft gives 127. Just
    // short of 200 ft the product truncates to 0, and no tag is reported.
    const int alpha = static_cast<int>((200 - d) * 6.375f);
    if (alpha <= 0) return std::nullopt;
    return static_cast<uint8_t>(std::min(alpha, 255));
}

}  // namespace mv2::world
