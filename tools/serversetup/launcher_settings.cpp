/*
 * Loads and saves the launcher's choices in the local-machine settings. Both directions go from
 * the base key to the profile key and then to the course key, each path built by appending to the
 * one before. Loading leaves missing values unset, while saving carries on past a failure and
 * reports it at the end. Paths are joined by plain concatenation, so the base key must end in a
 * backslash.
 */
#include "tools/serversetup/launcher_settings.h"

#include "engine/core/registry_layout.h"
#include "platform/registry/registry.h"

namespace mv2::serversetup {

namespace {

namespace reg = mv2::registry;

constexpr size_t kTextBuffer = 261;

bool openKey(const std::string& path, reg::Key& key) {
    return reg::Key::create(reg::Hive::LocalMachine, path, key) == reg::Success;
}

std::optional<int> readInt(const reg::Key& key, const char* name) {
    int32_t value = 0;
    if (key.readInt(name, value) != reg::Success) return std::nullopt;
    return value;
}

std::optional<bool> readFlag(const reg::Key& key, const char* name) {
    const std::optional<int> value = readInt(key, name);
    if (!value) return std::nullopt;
    // Only a stored 1 counts as true; 0 or 2 gives false, and a missing value stays unset rather
    // than false.
    return *value == 1;
}

std::optional<std::string> readText(const reg::Key& key, const char* name) {
    std::string value;
    if (key.readString(name, value, kTextBuffer) != reg::Success) return std::nullopt;
    return value;
}

}  // namespace

// An empty result means there is no course key. The backslash is added only to a real name, so
// callers can test for empty before joining.
std::string CourseSubkey(int sport, int courseIndex) {
    if (courseIndex < 0) return {};
    const std::string name = core::courseKeyName(sport, courseIndex);
    return name.empty() ? name : name + "\\";
}

bool LoadStoredChoices(const std::string& baseKey, int sportForCourseKey, StoredChoices& out) {
    reg::Key base;
    if (!openKey(baseKey, base)) return false;
    out.sessionName = readText(base, "GSLaunchSessionName");
    out.voice = readFlag(base, "GSLaunchVoice");
    out.maxPlayersIndex = readInt(base, "GSLaunchMaxPlayersMinusTwo");
    out.staticIp = readFlag(base, "IHaveAStaticIP");
    out.profileName = readText(base, "ProfileName").value_or("");
    base.close();

    // For a base key "A\\" and profile "Ann" this gives "A\\Ann\\"; without a profile name the
    // base key itself is used.
    const std::string profileKey = out.profileName.empty() ? baseKey : baseKey + out.profileName + "\\";
    reg::Key profile;
    if (openKey(profileKey, profile)) {
        out.courseId = readInt(profile, "CourseID");
        out.sport = readInt(profile, "Sport");
    }
    profile.close();

    // The fallbacks, the caller's sport and course 0, only choose the key to look in; out.sport
    // and out.courseId stay unset.
    const std::string course = CourseSubkey(out.sport.value_or(sportForCourseKey), out.courseId.value_or(0));
    reg::Key courseKey;
    if (!course.empty() && openKey(profileKey + course, courseKey))
        out.altPathIndex = readInt(courseKey, "AltPathIndex");
    return true;
}

bool SaveStoredChoices(const std::string& baseKey, const ChoicesToSave& c) {
    bool ok = true;
    reg::Key base;
    if (openKey(baseKey, base)) {
        // The write stands before "&& ok" so that it runs even after an earlier failure. Turned
        // round, the first failure would skip all later writes.
        ok = base.setString("GSLaunchSessionName", c.sessionName) == reg::Success && ok;
        ok = base.setInt("GSLaunchVoice", c.voice ? 1 : 0) == reg::Success && ok;
        ok = base.setInt("GSLaunchMaxPlayersMinusTwo", c.maxPlayersIndex) == reg::Success && ok;
        ok = base.setInt("IHaveAStaticIP", c.staticIp ? 1 : 0) == reg::Success && ok;
    } else {
        ok = false;
    }
    base.close();

    // The engine reads the course choice of "no name" from the base key, so it is
    // written there.
    const bool ownKey = !c.profileName.empty() && c.profileName != "no name";
    const std::string profileKey = ownKey ? baseKey + c.profileName + "\\" : baseKey;
    reg::Key profile;
    if (openKey(profileKey, profile)) {
        ok = profile.setInt("CourseID", c.courseId) == reg::Success && ok;
        ok = profile.setInt("Sport", c.sport) == reg::Success && ok;
    } else {
        ok = false;
    }
    profile.close();

    // A courseId of -1 gives an empty subkey, so AltPathIndex is not written and the result is
    // unaffected.
    const std::string course = CourseSubkey(c.sport, c.courseId);
    reg::Key courseKey;
    if (!course.empty()) {
        ok = openKey(profileKey + course, courseKey) &&
             courseKey.setInt("AltPathIndex", c.altPathIndex) == reg::Success && ok;
    }
    return ok;
}

}  // namespace mv2::serversetup
