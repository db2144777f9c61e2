#pragma once

#include "mainapp/menus/menu_session.h"

#include <string>
#include <vector>

namespace mv2::menus {

// A course of the program's course list, with the route and options the rider set for it.
struct CourseChoice {
    std::string id;  // "RW2-001"
    std::string label;
    std::string distance;  // miles, as the program wrote them
    bool installed = false;
    ParamList paths;
    bool reverseDirection = false, turnAroundAtEnd = false, thirdPerson = false, showHandleBars = false;
    bool bikesCrashCars = false, useDrafting = false, onlyDraftLiveRiders = false, showMotocam = false;
    float startAtInMiles = 0;
};

// The route options of a course ("selectCourse" with them).
struct CourseRoute {
    int pathIndex = 0;
    bool reverseDirection = false, turnAroundAtEnd = false, showHandleBars = false, thirdPerson = false;
};

// The ride's setup: the course, its route and options, and the race's length (laps,
// distance or time; setting one clears the others).
class CoursePage {
public:
    explicit CoursePage(MenuSession& session) : session_(session) {}

    std::vector<CourseChoice> courses() const;
    int currentCourse() const { return session_.values().integer("currentCourseIndex"); }

    void chooseCourse(int index);
    void setRoute(const CourseRoute& route);
    // The current course's other options; the start is in miles.
    void setCourseParams(bool crashCars, bool drafting, bool onlyLiveRiders, bool motocam, float startAtInMiles);

    int lapCount() const { return session_.values().integer("lapCount"); }
    float raceDistanceInMiles() const { return session_.values().number("raceDistanceInMiles"); }
    int raceTime() const { return session_.values().integer("raceTime"); }
    void setLapCount(int laps);
    void setRaceDistance(float miles);
    void setRaceTime(int minutes);

    void raceNow();
    void done();

private:
    MenuSession& session_;
};

}  // namespace mv2::menus
