#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The texts of the heads-up display and the rider panels, as pure functions of the
// values they show. Distances come in feet, speeds in mph unless a function says
// otherwise, times in seconds. Names (from the course, the settings or the network)
// are only ever arguments of a "%s", never part of a format.
namespace mv2::world {

// printf into a string; the format is always a literal (the compiler checks it).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Seconds per 500 m with a speed in km/h (metric), else per 500 yd with one in mph,
// truncated; 0 below 0.5.
int PaceSeconds(float speed, bool metric);
// The average speed in the display unit of a distance over a time; 0 without time.
float AverageSpeed(float feet, float seconds, bool metric);
// "mm:ss (mm:ss) ": the pace of the current and of the average speed.
std::string PaceText(float speed, float averageSpeed, bool metric);
// "s (average) " with a tenth.
std::string SpeedText(float speed, float averageSpeed);
// The ride time after its sign ('+' for a frame with new data from the machine, else a
// blank): minutes, seconds and hundredths below an hour, hours, minutes and seconds after.
std::string RideTimeText(float seconds, bool newData);
// The ride distance: metres or yards with the meters switch, else kilometres or miles.
std::string DistanceText(float feet, bool metric, bool meters);

// Where the own rider stands in the laps of its course.
struct LapProgress {
    bool intervalCourse = false;  // the course has a warm-up and a repetition spline
    bool onWarmup = false, onRepeat = false;
    int lap = 0;
    int warmupLaps = 0, reps = 0, laps = 0;
};
std::string LapText(const LapProgress& progress);

// A live value with its ride average: heart rate, cadence, power.
std::string AverageValueText(int live, int average);
std::string GearText(int gear);
std::string GradeText(float grade);
std::string AltitudeText(float altitude);

// The course clock of the clock course: the elapsed time in a ride without a race
// time, else what remains of the warm-up, then of the race; at 0 it blinks.
std::string CourseClockText(float elapsed, int raceTime, int warmupTime);

// "st", "nd", "rd" for places 1 to 3, "th" for every other.
const char* PlaceSuffix(int place);
// ": 1st" ... for a spectator of a peloton ride.
std::string PelotonPlaceText(int place);
// ": miles" of a ride distance for a spectator.
std::string SpectatorDistanceText(float feet);
// The gap to the own rider (positive ahead): kilometres or miles from a kilometre or a
// tenth of a mile on, metres or feet below; a rider behind has the number in brackets.
std::string GapText(float gap, bool metric);
// A finished rider's result and place: the finish time when the race has no race
// time, else the finish distance.
std::string FinishText(float finishTime, float finishDistance, bool timedRace, bool metric, int place);
// The network race's countdown before the start.
std::string RaceCountdownText(float secondsToStart);

// The training effect's level and the colour it is drawn in.
struct TrainingEffectLevel {
    enum class Colour { Yellow, Green, Red };
    std::string text;
    Colour colour = Colour::Yellow;
};
TrainingEffectLevel TrainingEffectText(float effect);
std::string MinutesToNextLevelText(int minutes);
std::string DraftingText(float fraction);
// The own rider's distance to the nearest rider in centimetres, 65535 from 65501 on.
std::string NearestBikeText(float feet);

// The debug line of a network rider's row and of the own rider's row.
std::string NetworkRiderDebugText(int64_t latency, int32_t updateAge, float offsetDistance, float speed, bool flagged);
std::string OwnRiderDebugText(float lapDistance, float totalDistance, float rideDistance);

// A rider tag's text: name and speed, the speed alone or the name alone (speed in km/h
// when metric); empty with neither.
std::string TagText(const char* name, std::optional<float> speed, bool metric);
// How far above the rider a tag floats, from 5 ft close by down to 4 ft from 60 ft on.
float TagLift(float distance);
// A tag's alpha at a distance: opaque up to 160 ft, fading to 200 ft; none at or
// beyond 200 ft, at no distance, or once the fade reaches 0.
std::optional<uint8_t> TagAlpha(float distance);

}  // namespace mv2::world
