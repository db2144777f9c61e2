#pragma once

#include <optional>
#include <string>

namespace mv2::core {

// The product folder of a sport below the data root ("Trelvan/Movantris2KT_for_Cycling",
// "..._for_Running", "..._for_Rowing"); empty for a sport without one.
std::string productFolderName(int sport);

// Makes the engine's data folder for a sport and returns it with a trailing
// separator: the product folder below the data root, or the data root itself for
// a sport without a product folder. Empty when the folder cannot be made. The
// folder belongs to the owner alone: the settings and ride files in it are the
// user's, and no other local user may change them.
std::string MakeDataFolder(int sport);

// The data folder of course `course` (a course index) of a sport, made when
// missing: "<data root>/Trelvan/Movantris2KT_for_Running/Courses/RN2-005/" for sport
// 1 and course 4; the data root itself for a sport without a product folder.
// Nothing when a folder cannot be made.
std::optional<std::string> MakeCourseFolder(int sport, int course);

}  // namespace mv2::core
