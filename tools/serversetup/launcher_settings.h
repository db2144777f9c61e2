#pragma once

#include <optional>
#include <string>

namespace mv2::serversetup {

// The launcher's values in the settings (local-machine hive). Under the base key:
// GSLaunchSessionName, GSLaunchVoice, GSLaunchMaxPlayersMinusTwo, IHaveAStaticIP
// and ProfileName (read only). Under the profile key (the base key, the profile's
// name and a backslash): CourseID and Sport. Under the course key (the profile key
// and the course's subkey): AltPathIndex. A value that is missing stays unset.
struct StoredChoices {
    std::optional<std::string> sessionName;
    std::optional<bool> voice;
    std::optional<int> maxPlayersIndex;
    std::optional<bool> staticIp;
    std::string profileName;
    std::optional<int> courseId;
    std::optional<int> sport;
    std::optional<int> altPathIndex;
};

// Reads the values. Keys are opened with creation allowed, as the launcher always
// has, so a first read makes the base key. Any profile name that is not empty
// ("no name" too) selects its profile key for reading. The course key is the
// subkey of the stored course under the sport of `sportForCourseKey` when no sport
// is stored. False when the base key cannot be opened (nothing is read then).
bool LoadStoredChoices(const std::string& baseKey, int sportForCourseKey, StoredChoices& out);

// What a launch stores.
struct ChoicesToSave {
    std::string sessionName;
    bool voice = false;
    int maxPlayersIndex = 6;
    bool staticIp = false;
    std::string profileName;  // as read; selects the key for the course values
    int courseId = -1;        // -1: none selected
    int sport = 0;
    int altPathIndex = 0;
};

// Writes the values. The course values go to the profile key only for a profile
// name that is neither empty nor "no name", else to the base key; the base values
// and the course values are written independently, so a failure of one part does
// not stop the other. A course that is not selected has no course key to take
// AltPathIndex. False when any part failed.
bool SaveStoredChoices(const std::string& baseKey, const ChoicesToSave& choices);

// The course's subkey: the sport's letters and the course number ("RW2-003\" for
// sport 2 and course index 2); empty for a sport without letters or no course.
std::string CourseSubkey(int sport, int courseIndex);

}  // namespace mv2::serversetup
