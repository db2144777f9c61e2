#include "Ergolink/devices/tacx/tacx_brake.h"

#include "Ergolink/core/safe_convert.h"

#include <array>
#include <initializer_list>

namespace ergolink {

namespace {

// A run of brake values that share one table entry; entries between two runs
// rise (or fall) in a straight line from the end of one to the start of the next.
struct Run {
    int first, last, value;
};

constexpr std::array<uint8_t, 256> buildTable(std::initializer_list<Run> runs) {
    std::array<uint8_t, 256> table{};
    bool first = true;
    Run previous{};
    for (const Run& run : runs) {
        if (!first) {
            const int gap = run.first - previous.last;
            for (int b = previous.last + 1; b < run.first; ++b) {
                const int step = (run.value - previous.value) * (b - previous.last);
                // Rounded to the nearest entry.
                const int offset = step >= 0 ? (2 * step + gap) / (2 * gap) : -((-2 * step + gap) / (2 * gap));
                table[b] = static_cast<uint8_t>(previous.value + offset);
            }
        }
        for (int b = run.first; b <= run.last; ++b) table[b] = static_cast<uint8_t>(run.value);
        previous = run;
        first = false;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kLowSpeed = buildTable(
    {{0, 22, 33}, {23, 28, 34}, {58, 62, 40}, {129, 131, 66}, {191, 193, 100}, {220, 235, 107}, {236, 255, 106}});
constexpr std::array<uint8_t, 256> kHighSpeed = buildTable(
    {{0, 21, 57}, {29, 32, 60}, {94, 95, 83}, {150, 150, 131}, {192, 192, 172}, {221, 228, 184}, {240, 255, 182}});

static_assert(kLowSpeed[0] == 33 && kLowSpeed[60] == 40 && kLowSpeed[230] == 107 && kLowSpeed[255] == 106);
static_assert(kHighSpeed[0] == 57 && kHighSpeed[150] == 131 && kHighSpeed[225] == 184 && kHighSpeed[255] == 182);

int clampBrake(int brake) { return brake < 0 ? 0 : (brake > 255 ? 255 : brake); }

// The speed the table's power is counted from.
int effectiveSpeed(int speedTenths) { return speedTenths < kTacxHighSpeedFrom ? speedTenths : speedTenths - 40; }

}  // namespace

int tacxResistance(int speedTenths, int brake) {
    const auto& table = speedTenths < kTacxHighSpeedFrom ? kLowSpeed : kHighSpeed;
    return table[static_cast<size_t>(clampBrake(brake))];
}

int tacxBrakePower(int speedTenths, int brake) {
    // Division rounds toward zero, as the trainer's shift of a negative product did.
    return effectiveSpeed(speedTenths) * tacxResistance(speedTenths, brake) / 128;
}

int tacxLeastPower(int speedTenths) {
    return effectiveSpeed(speedTenths) * (speedTenths < kTacxHighSpeedFrom ? 33 : 57) / 128;
}

int tacxMostPower(int speedTenths) {
    return effectiveSpeed(speedTenths) * (speedTenths < kTacxHighSpeedFrom ? 107 : 184) / 128;
}

int tacxBrakeForPower(int speedTenths, float watts) {
    int brake = kTacxBrakeSearchFirst;
    while (brake < kTacxBrakeSearchLast && static_cast<float>(tacxBrakePower(speedTenths, brake)) < watts) ++brake;
    return brake;
}

int tacxBrakeForGrade(float grade) {
    const int g = clampedTrunc(grade * 10.0f, -40, 90);
    struct Row {
        int upTo, a, b, base;  // brake = (a g + b) / 10 + base for g up to `upTo`
    };
    static constexpr Row kRows[] = {
        {-31, 35, 1400, 20}, {-21, 13, 390, 55},  {-11, 14, 280, 68},   {-1, 11, 110, 82},   {9, 14, 0, 93},
        {19, 15, -150, 107}, {29, 14, -280, 122}, {39, 9, -270, 136},   {49, 14, -560, 145}, {59, 10, -500, 159},
        {69, 13, -780, 169}, {79, 12, -840, 182}, {89, 13, -1040, 194},
    };
    for (const Row& row : kRows) {
        if (g <= row.upTo) return (row.a * g + row.b) / 10 + row.base;
    }
    return 207;
}

}  // namespace ergolink
