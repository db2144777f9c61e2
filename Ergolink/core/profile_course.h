#pragma once

// The course number that the front end stored for the rider's profile: the
// string "ProfileName" under the library's settings key, then the integer
// "CourseID" under key + profile name (or under the key itself without a
// profile). The Daum and Tunturi machines take their power from the machine
// when it is the constant-power course.

namespace ergolink {

// The settings key, in the local-machine hive.
inline constexpr const char* kLibrarySettingsKey = "SOFTWARE\\Quenlith Technologies, Inc.\\HLDX2\\";
inline constexpr int kConstantPowerCourse = 17;

// False when the settings key can neither be opened nor created; otherwise
// `course` is the stored number, or 0 when none is stored.
bool ReadProfileCourseId(int& course);

}  // namespace ergolink
