#pragma once

#include <optional>
#include <string>

namespace mv2::ride {

// How a ride of the sample course is taken.
enum class Machine {
    Keyboard,   // no machine: the speed keys (the program holds them in a headless ride)
    Reference,  // a reference-protocol bike simulated on a pseudo-terminal
};

struct RideOptions {
    int sport = 0;   // 0 bike, 1 run, 2 row, 3 pedal car
    int course = 1;  // course number 1..999 (course index + 1)
    double minutes = 1.0;
    Machine machine = Machine::Keyboard;
    float speedMph = 20;         // what the keyboard (headless) or the simulated bike rides at
    std::optional<float> grade;  // a constant grade (percent) instead of the course's
    bool headless = false;
    std::string dataFolder;  // where the course and the settings live
    int screenshotEverySeconds = 10;
};

// The options of the command line; an error text (or "help") in `error` when they do
// not read.
std::optional<RideOptions> ParseRideOptions(int argc, char** argv, std::string& error);
const char* RideUsage();

}  // namespace mv2::ride
