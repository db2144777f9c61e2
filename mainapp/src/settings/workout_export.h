#pragma once

#include <cstdint>
#include <string>

struct _PersonalDataStruct;

namespace mv2::mainapp {

// The workout log of the other training program on the machine (Sorbelmont),
// which keeps its workouts in numbered registry slots of the local-machine hive.
inline constexpr const char* kWorkoutLogKey = "SOFTWARE\\Sorbelmont\\Sorbelmont3\\";
inline constexpr int kWorkoutSlots = 49;

// The key of a workout slot (1..49): kWorkoutLogKey + "Workout07\".
std::string WorkoutSlotKey(int slot);

// Records a saved ride in the first free slot: one whose key does not open or has
// no readable "Date". With every slot used nothing is written. Registry failures
// are not reported: the log is a courtesy to the other program.
void ExportWorkoutToSorbelmontLog(int32_t dateValue, long startSeconds, float distance, long elapsedSeconds,
                                  const _PersonalDataStruct& personal, const std::string& rawFile);

}  // namespace mv2::mainapp
