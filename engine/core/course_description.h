#pragma once

struct _CourseDataStruct;
struct _GameStruct;

// Reads the course's display name and its section of Courses.txt (in the working
// folder) into the record, and the few course values that the game record keeps
// into `game` (when given). False when one of the course's files BSP, TexturePath,
// HorizonTextures or Spline is not named; each missing one is logged as
// "*** COURSE FILE MISSING: <key>", and every other key is read all the same.
bool ReadCourseDescription(_CourseDataStruct* record, _GameStruct* game, int sport, int index);

// Corrects the start position and the path choice against the course, and copies
// the ride values into the game record.
void CopyCourseDescriptionToGameData(_CourseDataStruct* record, _GameStruct* game);

namespace mv2::core {

// Frees the description's texts and lists but the five lists of positional-sound
// numbers, which the course world keeps reading while the course is ridden.
void FreeCourseTextsAndLists(_CourseDataStruct* record);

// Bounds of the counts in Courses.txt that size the record's lists.
inline constexpr int kMaxModelTypes = 100;  // rider and vehicle types
inline constexpr int kMaxSoundFiles = 100;  // crash, ambient and positional sounds
inline constexpr int kMaxAltPaths = 99;
inline constexpr int kMaxTrafficSplines = 1000;  // per kind; their keys are numbered 00 to 999

}  // namespace mv2::core
