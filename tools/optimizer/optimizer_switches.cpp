/*
 * Finds each switch by searching the whole command line text for its word, and can later clear the
 * switches that cost courses their packs.
 */
#include "tools/optimizer/optimizer_switches.h"

#include "engine/core/registry_layout.h"

namespace mv2::optimizer {

void OptimizerSwitches::clearMarks() {
    // The sport and the data folder choice stay as they were read.
    force = false;
    for (auto& courses : marks) courses.fill(false);
}

OptimizerSwitches ReadOptimizerSwitches(const std::string& commandLine) {
    auto has = [&](const std::string& word) { return commandLine.find(word) != std::string::npos; };
    OptimizerSwitches s;
    s.commonAppData = has("-CommonAppData");
    s.sport = has("-row") ? 2 : has("-run") ? 1 : 0;
    s.force = has("-force");
    // Indices count from 0 and the words from 1: sport 0, course 2 is "-BK2-003".
    for (int sport = 0; sport < kSportsWithMarks; ++sport)
        for (int course = 0; course < kMarkedCourses; ++course)
            s.marks[sport][course] = has("-" + core::courseKeyName(sport, course));
    return s;
}

}  // namespace mv2::optimizer
