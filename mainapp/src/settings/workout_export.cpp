/*
 * Writes a finished ride into the registry log of another training program. The slots are tried
 * from 1 upwards until one is free, its key is created, and the ride's values are stored there as
 * text.
 */
#include "mainapp/src/settings/workout_export.h"

#include "engine/core/personal_data_struct.h"
#include "platform/registry/registry.h"

#include <cstdio>

namespace mv2::mainapp {

namespace {

using registry::Hive;
using registry::Key;

// Long enough for any "Date" value the other program stores.
constexpr size_t kDateBuffer = 260;

// A key alone doesn't make a slot used: without a readable "Date" it counts as free and is written
// over.
bool slotUsed(int slot) {
    Key key;
    if (Key::open(Hive::LocalMachine, WorkoutSlotKey(slot), key) != registry::Success) return false;
    std::string date;
    return key.readString("Date", date, kDateBuffer) == registry::Success;
}

// The format must match the type of the value passed. Text beyond 63 characters is cut, and
// snprintf still terminates it.
std::string printed(const char* format, auto value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string WorkoutSlotKey(int slot) { return std::string(kWorkoutLogKey) + printed("Workout%02d", slot) + "\\"; }

void ExportWorkoutToSorbelmontLog(int32_t dateValue, long startSeconds, float distance, long elapsedSeconds,
                                  const _PersonalDataStruct& personal, const std::string& rawFile) {
    int slot = 1;
    while (slot <= kWorkoutSlots && slotUsed(slot)) ++slot;
    // The loop ends at 50 when slots 1 to 49 are all used.
    if (slot > kWorkoutSlots) return;
    Key key;
    if (Key::create(Hive::LocalMachine, WorkoutSlotKey(slot), key) != registry::Success) return;
    key.setString("Source", "Movantris 2");
    // int32_t need not be long, so the cast makes the argument fit "%ld". This value also marks
    // the slot as used for the next export.
    key.setString("Date", printed("%ld", static_cast<long>(dateValue)));
    key.setString("TOD", printed("%ld", startSeconds));
    key.setString("Distance", printed("%-6.2f", static_cast<double>(distance)));
    key.setString("Time", printed("%ld", elapsedSeconds));
    key.setString("Name", personal.ProfileName.empty() ? "no name" : personal.ProfileName);
    key.setString("File", rawFile);
}

}  // namespace mv2::mainapp
