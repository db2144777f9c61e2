// The ride's setup page, drawn: the course list beside the chosen course's options.
#include "mainapp/menus/course_view.h"

#include <imgui.h>

namespace mv2::menus {

namespace {

// Keeps the order of the entries, so the position a choice returns is also the position in
// list.entries.
std::vector<std::string> labelsOf(const ParamList& list) {
    std::vector<std::string> labels;
    for (const ListEntry& entry : list.entries) labels.push_back(entry.label);
    return labels;
}

// Starts from the route the course has now, lays this frame's clicks over it and sends the full
// route at most once per frame.
void drawRoute(CoursePage& page, const CourseChoice& course, MenuDrawer& draw) {
    // The values follow the order in which CourseRoute declares its fields. The last four are all
    // bool, so a reordering there would still compile but swap the options.
    CourseRoute route{course.paths.selected, course.reverseDirection, course.turnAroundAtEnd, course.showHandleBars,
                      course.thirdPerson};
    const int path = draw.choice("Route", labelsOf(course.paths), course.paths.selected);
    // A negative result means that no route was picked in this frame; 0 is a real pick, the first
    // path.
    bool changed = path >= 0;
    if (changed) route.pathIndex = path;
    const struct {
        const char* label;
        bool* value;
    } flags[] = {{"Reverse direction", &route.reverseDirection},
                 {"Turn around at the end", &route.turnAroundAtEnd},
                 {"Show handlebars", &route.showHandleBars},
                 {"Third-person view", &route.thirdPerson}};
    // The pointers lead into route itself, so a flipped flag is already in what setRoute() sends
    // below.
    for (const auto& flag : flags) {
        if (draw.checkbox(flag.label, *flag.value)) *flag.value = !*flag.value, changed = true;
    }
    if (changed) page.setRoute(route);
}

// Works on copies of the options and sends them in one request if any was changed, since
// setCourseParams() takes all five at once.
void drawCourseParams(CoursePage& page, const CourseChoice& course, MenuDrawer& draw) {
    bool crash = course.bikesCrashCars, drafting = course.useDrafting, live = course.onlyDraftLiveRiders,
         motocam = course.showMotocam;
    float startAt = course.startAtInMiles;
    bool changed = false;
    if (draw.checkbox("Riders crash into cars", crash)) crash = !crash, changed = true;
    if (draw.checkbox("Drafting", drafting)) drafting = !drafting, changed = true;
    if (draw.checkbox("Draft live riders only", live)) live = !live, changed = true;
    if (draw.checkbox("Motorcycle camera", motocam)) motocam = !motocam, changed = true;
    std::string edited;
    // The field shows two decimals, but startAt is replaced only by an edit. Ticking "Drafting" on
    // a course that starts at 1.2345 sends 1.2345, not the 1.23 on the screen.
    if (draw.editText("Start at (miles)", FormatNumber(startAt, 2), edited))
        startAt = ReadFloat(edited), changed = true;
    if (changed) page.setCourseParams(crash, drafting, live, motocam, startAt);
}

// Unlike the options above, these three go out one by one, each with its own request, because
// setting one length clears the others.
void drawRaceLength(CoursePage& page, MenuDrawer& draw) {
    std::string edited;
    if (draw.editText("Laps", std::to_string(page.lapCount()), edited)) page.setLapCount(ReadInt(edited));
    if (draw.editText("Race distance (miles)", FormatNumber(page.raceDistanceInMiles(), 2), edited))
        page.setRaceDistance(ReadFloat(edited));
    if (draw.editText("Race time", std::to_string(page.raceTime()), edited)) page.setRaceTime(ReadInt(edited));
}

}  // namespace

void DrawCoursePage(CoursePage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Choose Course");
    if (draw.button("Race Now")) page.raceNow();
    ImGui::SameLine();
    if (draw.button("Done")) page.done();
    // One copy of the list serves the rows and the options for the whole frame, so the index i
    // means the same course in both.
    const auto courses = page.courses();
    ImGui::Columns(2, "##courseColumns", false);
    for (int i = 0; i < static_cast<int>(courses.size()); ++i) {
        const CourseChoice& course = courses[i];
        std::string shown = course.label + "  " + course.distance + " mi";
        if (!course.installed) shown += "  (not installed)";
        if (draw.row("course", i, shown, i == page.currentCourse())) page.chooseCourse(i);
    }
    ImGui::NextColumn();
    const int current = page.currentCourse();
    // The index comes from the session apart from the list, so it has to be checked against it.
    // With an empty list an index of 0 fails the test and the options are left out.
    if (current >= 0 && current < static_cast<int>(courses.size())) {
        draw.heading(courses[current].label);
        drawRoute(page, courses[current], draw);
        drawCourseParams(page, courses[current], draw);
    }
    // Stands outside the check because the race's length is read from the page, not from a course
    // entry.
    drawRaceLength(page, draw);
    ImGui::Columns(1);
    draw.endPage();
}

}  // namespace mv2::menus
