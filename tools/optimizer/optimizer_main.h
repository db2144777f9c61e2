#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mv2::optimizer {

// The optimizer's command line: its switches, and the options of the form without
// a display.
struct OptimizerCommandLine {
    bool help = false;
    bool list = false;   // --list: print the list as the form shows it
    bool build = false;  // --build: build what the form selects, then end
    std::string switchText;
};

OptimizerCommandLine ReadOptimizerCommandLine(const std::vector<std::string>& arguments);

std::string OptimizerHelp();

// The form without a display: the list (and with --build the builds) as the form
// would show and make them; the list is printed to `out`. 0, or 1 when the engine
// library cannot be loaded or a selected course stays not optimized after --build.
int RunHeadlessOptimizer(const OptimizerCommandLine& commandLine, std::ostream& out);

// The program's entry.
int OptimizerWinMain(int argc, char** argv);

}  // namespace mv2::optimizer
