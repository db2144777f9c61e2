#pragma once

#include "engine/core/course_names.h"

#include <string>

class MV2Game;
struct _CourseDataStruct;

// Which courses exist for each sport and what they are called, from the catalogue
// sections of Courses.txt ("Bike Courses", "Run Courses", "Row Courses", "Velkart
// Courses"), whose keys are the course identifiers BK2-001, BK2-002, ... numbered
// without gaps.

// The catalogue section of a sport; empty for a sport without one.
const char* CourseCatalogueSection(int sport);

// Clears the table and fills it: without an engine object from Courses.txt in the
// working folder, with one from Courses.txt in its data folder (the installation
// folder with the legacy keys). True when at least one name was stored.
bool ReadCourseNameTable(CourseNames& table, const MV2Game* engine);

// The display name of a course into the record (empty when missing), from
// Courses.txt in the working folder; true when it is not empty.
bool ReadCourseDisplayName(_CourseDataStruct* record, int sport, int index);

// A tree count of the course's TreeCount.ini (in the data folder of course `index`
// of the current sport); 0 when missing.
int ReadCourseTreeCount(int sport, int index, const char* key);

inline constexpr size_t kCourseTableNameLimit = 29;
inline constexpr size_t kDisplayNameLimit = 201;
