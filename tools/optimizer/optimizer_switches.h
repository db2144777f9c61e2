#pragma once

#include <array>
#include <string>

namespace mv2::optimizer {

inline constexpr int kSportsWithMarks = 3;  // bike, run, row
inline constexpr int kMarkedCourses = 32;

// The optimizer's command line, each word found anywhere in it.
struct OptimizerSwitches {
    int sport = 0;  // 0 bike, 1 run ("-run"), 2 row ("-row", which wins over "-run")
    bool commonAppData = false;
    bool force = false;  // every installed course loses its pack while the list is built
    // "-BK2-001" ... "-RN2-032" ... "-RW2-032": that course loses its pack once. By
    // sport (0 bike, 1 run, 2 row) and course index.
    std::array<std::array<bool, kMarkedCourses>, kSportsWithMarks> marks{};

    void clearMarks();
};

OptimizerSwitches ReadOptimizerSwitches(const std::string& commandLine);

}  // namespace mv2::optimizer
