#include "Ergolink/core/profile_course.h"

#include "platform/registry/registry.h"

#include <cstdint>
#include <string>

namespace ergolink {

bool ReadProfileCourseId(int& course) {
    namespace reg = mv2::registry;
    course = 0;
    reg::Key key;
    if (reg::Key::create(reg::Hive::LocalMachine, kLibrarySettingsKey, key) != reg::Success) return false;
    std::string profile;
    key.readString("ProfileName", profile, 256);
    // A profile name addresses one subkey; one that would reach another is ignored.
    if (!profile.empty() && profile.find('\\') == std::string::npos) {
        reg::Key profileKey;
        if (key.openSubkey(profile, profileKey) == reg::Success) key = profileKey;
    }
    int32_t stored = 0;
    if (key.readInt("CourseID", stored) == reg::Success) course = stored;
    return true;
}

}  // namespace ergolink
