/*
 * Fills the statistic-line record in two separate steps. Construction picks the label and value
 * templates that differ for rowing; later the rider's personal settings overwrite the item
 * switches that belong to the ride's sport. The two steps take their own sport arguments, and
 * neither writes the record's `sport` field.
 */
#include "engine/world/hud_lines.h"

#include "engine/core/personal_data_struct.h"

#include <initializer_list>
#include <utility>

namespace {

constexpr int kRowing = 2;

using Switch = std::pair<HudLines::Item, bool>;

// Stores each listed switch as 1 or 0 and leaves unlisted items untouched.
void take(HudLines& lines, std::initializer_list<Switch> switches) {
    for (const auto& [item, on] : switches) lines.showItem[item] = on ? 1 : 0;
}

}  // namespace

// Only these three texts depend on the sport; the other members keep their in-class defaults, with
// Speed, Time and Distance switched on.
HudLines::HudLines(int deviceSport)
    : extraLabel(deviceSport == kRowing ? "  Stroke Rate:" : "  DISTANCE:"),
      extraValue(deviceSport == kRowing ? "   00:00 <00:00>" : "  00.0 <00.0>"),
      cadenceLabel(deviceSport == kRowing ? " STROKE RATE:" : " CADENCE:") {}

void HudLines::TakePersonalSwitches(int rideSport, const _PersonalDataStruct& p) {
    switch (rideSport) {
        case 0:
            take(*this, {{Speed, p.StatBikeSpeed},
                         {Time, p.StatBikeTime},
                         {Distance, p.StatBikeDistance},
                         {Lap, p.StatBikeLap},
                         {HeartRate, p.StatBikeHR},
                         {Cadence, p.StatBikeCadence},
                         {Power, p.StatBikePower},
                         {Gear, p.StatBikeGear},
                         {Grade, p.StatBikeGrade},
                         {Altitude, p.StatBikeAlt}});
            break;
        // Running lists no cadence, power or gear, so a record last set for cycling keeps those
        // switches as they were.
        case 1:
            take(*this, {{Speed, p.StatRunSpeed},
                         {Time, p.StatRunTime},
                         {Distance, p.StatRunDistance},
                         {Lap, p.StatRunLap},
                         {HeartRate, p.StatRunHR},
                         {Grade, p.StatRunGrade},
                         {Altitude, p.StatRunAlt}});
            break;
        // Only rowing sets Pace and Meters, and it leaves Gear, Grade and Altitude alone.
        case 2:
            take(*this, {{Speed, p.StatRowSpeed},
                         {Time, p.StatRowTime},
                         {Distance, p.StatRowDistance},
                         {Lap, p.StatRowLap},
                         {HeartRate, p.StatRowHR},
                         {Cadence, p.StatRowCadence},
                         {Power, p.StatRowPower},
                         {Pace, p.StatRowPace},
                         {Meters, p.StatRowMeters}});
            break;
        default: break;
    }
}
