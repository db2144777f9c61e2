/*
 * Reads the program's course list from the session's values and turns the rider's edits into menu
 * requests. courses() builds its result anew on each call, and the setters store nothing in the
 * page: they hand a request to the session, while the getters go on reading the session's values.
 * A change therefore shows on the page once those values carry it.
 */
#include "mainapp/menus/course_page.h"

#include "mainapp/menus/page_ids.h"

namespace mv2::menus {

namespace {

// Only the exact text "true" turns a flag on; "True" or "1" reads as false.
bool paramFlag(const UpdateNode& item, const char* id) { return ParamValue(item, id) == "true"; }

}  // namespace

std::vector<CourseChoice> CoursePage::courses() const {
    std::vector<CourseChoice> courses;
    for (const UpdateNode& item : session_.values().items("courseList")) {
        // Items with another tag are skipped, so positions in the result count courses alone.
        if (item.tag != "course") continue;
        CourseChoice course;
        course.id = item.attribute("id");
        course.label = LabelOf(item);
        course.distance = item.attribute("distance");
        course.installed = item.attribute("isInstalled") == "true";
        course.paths = ParamListOf(item, "pathList");
        course.reverseDirection = paramFlag(item, "reverseDirection");
        course.turnAroundAtEnd = paramFlag(item, "turnAroundAtEnd");
        course.thirdPerson = paramFlag(item, "3rdPerson");
        course.showHandleBars = paramFlag(item, "showHandleBars");
        course.bikesCrashCars = paramFlag(item, "bikesCrashCars");
        course.useDrafting = paramFlag(item, "useDrafting");
        course.onlyDraftLiveRiders = paramFlag(item, "onlyDraftLiveRiders");
        course.showMotocam = paramFlag(item, "showMotocam");
        course.startAtInMiles = ReadFloat(ParamValue(item, "startAtInMiles"));
        courses.push_back(std::move(course));
    }
    return courses;
}

void CoursePage::chooseCourse(int index) {
    session_.send(MenuRequest::Action("selectCourse").param("courseIndex", index));
}

// Sends the whole route, not just the field that changed. A caller has to fill the other fields
// from the course's present values, or they go out as the defaults of CourseRoute: path 0 and
// every flag false.
void CoursePage::setRoute(const CourseRoute& route) {
    session_.send(MenuRequest::Update("selectCourse")
                      .param("courseIndex", currentCourse())
                      .param("pathIndex", route.pathIndex)
                      .param("reverseDirection", route.reverseDirection)
                      .param("turnAroundAtEnd", route.turnAroundAtEnd)
                      .param("showHandleBars", route.showHandleBars)
                      .param("thirdPerson", route.thirdPerson));
}

void CoursePage::setCourseParams(bool crashCars, bool drafting, bool onlyLiveRiders, bool motocam,
                                 float startAtInMiles) {
    // All five options travel together. The start goes out with precision 4 where the view shows
    // 2, so a start the rider did not edit keeps digits the page does not show.
    session_.send(MenuRequest::Update("setCourseParams")
                      .param("bikesCrashCars", crashCars)
                      .param("useDrafting", drafting)
                      .param("onlyDraftLiveRiders", onlyLiveRiders)
                      .param("showMotocam", motocam)
                      .param("startAtInMiles", FormatNumber(startAtInMiles, 4)));
}

void CoursePage::setLapCount(int laps) { session_.send(MenuRequest::Update("setLapCount").param("lapCount", laps)); }

void CoursePage::setRaceDistance(float miles) {
    session_.send(MenuRequest::Update("setRaceDistanceInMiles").param("raceDistance", FormatNumber(miles, 4)));
}

void CoursePage::setRaceTime(int minutes) {
    session_.send(MenuRequest::Update("setRaceTime").param("raceTime", minutes));
}

void CoursePage::raceNow() { session_.send(MenuRequest::Action("raceNow")); }

void CoursePage::done() { session_.goTo(kMainMenuPage); }

}  // namespace mv2::menus
