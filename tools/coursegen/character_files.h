#pragma once

#include "tools/coursegen/catalogue_writer.h"

#include <filesystem>
#include <string>

namespace mv2::coursegen {

// What a course of a sport rides, as its catalogue names it.
struct SportCourse {
    const char* idFormat;          // "BK2-%03d"
    const char* catalogueSection;  // "Bike Courses"
    int charStyle;                 // the course's CharStyle
};
// Null for a sport without courses here.
const SportCourse* sportCourse(int sport);

// The files of the sport's riders and vehicles, below <data>/Characters/<folder>/:
// the models (skinned bodies, vehicles with their parts named, collision models),
// their clips "<model>-NN.anm" (and the riders' crash models and clips), the bike's
// UV animations and first-person handlebars, and every texture the default names of
// the ten slot colours ask for.
struct CharacterFiles {
    bool ok = false;
    std::filesystem::path vehicleModel;  // the first vehicle model
    std::filesystem::path riderModel;    // the male rider model (empty: the style has none)
    int animationClips = 0;              // per model
    IniSection style;                    // the CharStyle section of Courses.txt
};
CharacterFiles writeCharacterFiles(int sport, const std::filesystem::path& dataFolder);

}  // namespace mv2::coursegen
