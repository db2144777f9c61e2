/*
 * Builds the list of courses a rider can pick and remembers the pick in the registry.
 * readSettings() finds the profile and its sport, load() fills the names from Courses.txt and
 * marks the installed courses, and the stored choice is applied last. Course numbers start at 1
 * and list indexes at 0, so index i stands for course i + 1 in keys, folders and the installed
 * table. Files are looked up from the process's current folder.
 */
#include "Ergolink/console/course_list.h"

#include "platform/ini/ini.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry.h"

#include <cstdio>

namespace ergolink {

namespace reg = mv2::registry;

namespace {

constexpr int kMaxCourseNumber = 999;  // three digits in the course key

struct SportCourses {
    const char* prefix;
    const char* section;
};

// Courses for a sport other than bike, run and row have no section.
const SportCourses* coursesOf(int sport) {
    static constexpr SportCourses kSports[] = {{"BK", "Bike Courses"}, {"RN", "Run Courses"}, {"RW", "Row Courses"}};
    return sport >= 0 && sport < 3 ? &kSports[sport] : nullptr;
}

std::string courseKey(const char* prefix, int number) {
    // Course 7 with the prefix BK gives "BK2-007", which serves as catalogue key and section,
    // folder name and profile subkey.
    char key[16];
    std::snprintf(key, sizeof key, "%s2-%03d", prefix, number);
    return key;
}

std::filesystem::path here() { return std::filesystem::current_path(); }

// A profile name addresses one subkey of the settings; a name that would reach
// another key is not used.
bool usableProfile(const std::string& name) { return !name.empty() && name.find('\\') == std::string::npos; }

}  // namespace

std::string CourseList::profileKeyText(bool forSaving) const {
    std::string text = kSettingsKeyText;
    if (usableProfile(profile_) && !(forSaving && profile_ == "no name")) text += profile_ + "\\";
    return text;
}

void CourseList::readSettings() {
    reg::Key key;
    if (reg::Key::create(reg::Hive::LocalMachine, kSettingsKeyText, key) != reg::Success) return;
    profile_.clear();
    key.readString("ProfileName", profile_, 256);
    reg::Key profileKey;
    int32_t courseId = 0, sport = 0;
    if (reg::Key::open(reg::Hive::LocalMachine, profileKeyText(false), profileKey) == reg::Success) {
        profileKey.readInt("CourseID", courseId);
        profileKey.readInt("Sport", sport);
    }
    sport_ = sport;
    load();
    // Must follow load(), which resets the selection. An index outside the list, as after courses
    // were removed, leaves load()'s own choice.
    if (courseId >= 0 && courseId < static_cast<int>(names_.size())) select(courseId);
}

void CourseList::load() {
    names_.clear();
    selected_ = -1;
    installed_.fill(false);
    const SportCourses* courses = coursesOf(sport_);
    if (!courses) return;
    const auto catalogue = mv2::paths::resolve(here(), ".\\Courses.txt");
    const mv2::ini::IniFile ini = catalogue ? mv2::ini::IniFile::load(*catalogue) : mv2::ini::IniFile();
    for (int n = 1; n <= kMaxCourseNumber; ++n) {
        const std::string key = courseKey(courses->prefix, n);
        std::string name = ini.getString(courses->section, key, "not found", 31);
        // The first missing number ends the list, so the numbers must run without a gap: with 1, 2
        // and 4 in the catalogue two courses appear. This is what keeps index and number exactly
        // one apart.
        if (name == "not found") break;
        if (!ini.getString(key, "RoadBikeSpline", "").empty()) {
            // Without a profile key for the course the path stays 0, which gives the "(mtn bike)"
            // name.
            int32_t path = 0;
            reg::Key courseKeyOfProfile;
            if (reg::Key::open(reg::Hive::LocalMachine, profileKeyText(true) + key, courseKeyOfProfile) ==
                reg::Success) {
                courseKeyOfProfile.readInt("RoadBikePath", path);
            }
            name += path == 1 ? " (road bike)" : " (mtn bike)";
        }
        names_.push_back(std::move(name));
    }
    if (names_.empty()) return;
    // Index 0 is the fallback when the search below finds no installed course.
    select(0);
    findInstalled();
    for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
        if (installed(i)) {
            select(i);
            break;
        }
    }
}

void CourseList::findInstalled() {
    installed_.fill(false);
    const SportCourses* courses = coursesOf(sport_);
    if (!courses) return;
    for (int n = 1; n <= kInstalledCourseNumbers; ++n) {
        const std::string pattern = ".\\Courses\\" + courseKey(courses->prefix, n) + "\\*.bsp";
        installed_[n] = !mv2::paths::list(here(), pattern).empty();
    }
}

bool CourseList::installed(int index) const {
    // The table covers numbers 1 to 100, so index 100 and above count as not installed whatever
    // the folders hold.
    const int number = index + 1;
    return number >= 1 && number <= kInstalledCourseNumbers && installed_[number];
}

void CourseList::select(int index) { selected_ = index; }

void CourseList::step(int direction) {
    const int count = static_cast<int>(names_.size());
    if (count == 0 || selected_ < 0) return;
    int index = selected_;
    do {
        // Adding count keeps the sum from going negative: one step back from 0 in a list of 5
        // gives (0 - 1 + 5) % 5 = 4. A full circle comes back to selected_ and ends the loop when
        // nothing else is installed.
        index = (index + direction + count) % count;
    } while (index != selected_ && !installed(index));
    select(index);
}

void CourseList::selectPrevious() { step(-1); }
void CourseList::selectNext() { step(1); }

std::string CourseList::selectedName() const {
    return selected_ >= 0 && selected_ < static_cast<int>(names_.size()) ? names_[selected_] : std::string();
}

void CourseList::save() const {
    reg::Key key;
    if (reg::Key::create(reg::Hive::LocalMachine, profileKeyText(true), key) != reg::Success) return;
    // With an empty list this is -1, which readSettings() does not select.
    key.setInt("CourseID", selected_);
}

std::filesystem::path CourseList::picture() const {
    static const char* const kPrefixes[] = {"BK2", "RN2", "RW2"};
    if (sport_ >= 0 && sport_ < 3) {
        char own[48];
        std::snprintf(own, sizeof own, ".\\Courses\\%s-%03d\\Pic.bmp", kPrefixes[sport_], selected_ + 1);
        if (auto found = mv2::paths::resolve(here(), own)) return *found;
    }
    if (auto general = mv2::paths::resolve(here(), "Pic.bmp")) return *general;
    return {};
}

}  // namespace ergolink
