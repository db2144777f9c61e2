#pragma once

// The course list of the console course selection: the courses of the rider's
// sport from Courses.txt in the current folder, which of them are installed
// (a Courses\<course>\*.bsp file), the course the rider's profile last chose
// (the settings value "CourseID"), and its picture.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace ergolink {

// The library's settings key (local-machine hive); each rider profile is a subkey.
inline constexpr const char* kSettingsKeyText = "SOFTWARE\\Quenlith Technologies, Inc.\\HLDX2\\";
inline constexpr int kInstalledCourseNumbers = 100;

class CourseList {
public:
    // Reads the profile, its course and sport from the settings, loads the list
    // of that sport and selects the profile's course.
    void readSettings();
    // The list of the sport: a name per course, " (road bike)" or " (mtn bike)"
    // behind those with a road-bike spline; selects the first installed course.
    void load();
    void findInstalled();

    // Steps back or forward, wrapping, to the next installed course; stays put
    // when no other is installed.
    void selectPrevious();
    void selectNext();
    // Writes the selected index as the profile's "CourseID".
    void save() const;

    // The picture of the selected course, else the general one; empty when neither exists.
    std::filesystem::path picture() const;

    const std::vector<std::string>& names() const { return names_; }
    int selected() const { return selected_; }
    std::string selectedName() const;
    bool installed(int index) const;
    int sport() const { return sport_; }
    const std::string& profile() const { return profile_; }

private:
    void select(int index);
    void step(int direction);
    // The settings key of the profile, for reading (`forSaving` false) or
    // writing, which leaves out the profile "no name".
    std::string profileKeyText(bool forSaving) const;

    int sport_ = 0;
    std::string profile_;
    std::vector<std::string> names_;
    std::array<bool, kInstalledCourseNumbers + 1> installed_{};
    int selected_ = -1;
};

}  // namespace ergolink
