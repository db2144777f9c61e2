/*
 * Turns the command line of the ride program into a RideOptions, or into an error text and no
 * options. ParseRideOptions walks the arguments once, handles the options without a value first,
 * then checks the name, takes the next argument as the value and passes it to a reader that checks
 * it. Defaults come from RideOptions itself, and a repeated option overrides the earlier one. The
 * first problem found ends the parse, so a caller never sees half-read options.
 */
#include "tools/ride/ride_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace mv2::ride {
namespace {

// Accepts the text only if all of it is one number within the limits, both included; "20x" fails
// because strtod stops at the x. `out` is left alone on failure. errno is cleared first because
// strtod sets it on overflow but does not reset it. The isfinite test is needed for "nan", which
// would pass both comparisons.
bool readNumber(const char* text, double low, double high, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < low || value > high) return false;
    out = value;
    return true;
}

bool readSport(const char* text, int& sport) {
    // The position in this list is the sport number that the rest of the program uses, also as an
    // index into main's table of machine codes, so the order must not change.
    const char* const names[] = {"bike", "run", "row", "pedalcar"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, names[i]) == 0) return sport = i, true;
    return false;
}

bool readMachine(const char* text, Machine& machine) {
    if (std::strcmp(text, "keyboard") == 0) return machine = Machine::Keyboard, true;
    if (std::strcmp(text, "reference") == 0) return machine = Machine::Reference, true;
    return false;
}

}  // namespace

const char* RideUsage() {
    return "usage: mv2ride --data FOLDER [options]\n"
           "Rides a course of the data folder (coursegen writes one) through the engine library.\n"
           "  --data FOLDER      the folder with Courses.txt, Courses/ and Characters/ (required)\n"
           "  --sport S          bike, run, row or pedalcar (default bike)\n"
           "  --course N         course number 1-999 (default 1)\n"
           "  --minutes M        length of the ride in minutes (default 1)\n"
           "  --machine K        keyboard (the speed keys) or reference (a reference-protocol bike\n"
           "                     simulated on a pseudo-terminal)\n"
           "  --speed MPH        the speed ridden, 0-60 (default 20); with the keyboard in a window\n"
           "                     the rider's own keys (Page Up, Page Down) set it instead\n"
           "  --grade PCT        a constant grade, -20 to 20 percent, instead of the course's\n"
           "  --headless         no window, even where a display exists\n"
           "  --screenshots S    a screenshot every S seconds and at the end (default 10; 0 none)\n"
           "  --help             this text\n";
}

std::optional<RideOptions> ParseRideOptions(int argc, char** argv, std::string& error) {
    RideOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        // Help is looked for as the arguments are read: it wins over mistakes after it, but a
        // mistake before it is reported instead.
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
            error = "help";
            return std::nullopt;
        }
        if (std::strcmp(option, "--headless") == 0) {
            options.headless = true;
            continue;
        }
        // Checking the name before the value makes an unknown last option read as unknown, not as
        // lacking a value. A new option with a value must be added both here and to the chain
        // below.
        const char* const known[] = {"--data",    "--sport", "--course", "--minutes",
                                     "--machine", "--speed", "--grade",  "--screenshots"};
        if (std::none_of(std::begin(known), std::end(known),
                         [&](const char* k) { return std::strcmp(k, option) == 0; })) {
            error = std::string("unknown option ") + option;
            return std::nullopt;
        }
        // The next argument is taken even when it begins with a dash, which is what lets `--grade
        // -5` work.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            error = std::string(option) + " needs a value";
            return std::nullopt;
        }
        ++i;
        double number = 0;
        bool ok = true;
        if (std::strcmp(option, "--data") == 0) {
            options.dataFolder = value;
        } else if (std::strcmp(option, "--sport") == 0) {
            ok = readSport(value, options.sport);
        } else if (std::strcmp(option, "--course") == 0) {
            // The floor comparison refuses fractions such as 2.5. If the reading fails, `number`
            // is still 0 and gets stored, but `ok` then discards the options.
            ok = readNumber(value, 1, 999, number) && number == std::floor(number);
            options.course = static_cast<int>(number);
        } else if (std::strcmp(option, "--minutes") == 0) {
            ok = readNumber(value, 0.01, 600, number);
            options.minutes = number;
        } else if (std::strcmp(option, "--machine") == 0) {
            ok = readMachine(value, options.machine);
        } else if (std::strcmp(option, "--speed") == 0) {
            ok = readNumber(value, 0, 60, number);
            options.speedMph = static_cast<float>(number);
        } else if (std::strcmp(option, "--grade") == 0) {
            ok = readNumber(value, -20, 20, number);
            options.grade = static_cast<float>(number);
        } else if (std::strcmp(option, "--screenshots") == 0) {
            ok = readNumber(value, 0, 3600, number) && number == std::floor(number);
            options.screenshotEverySeconds = static_cast<int>(number);
        } else {
            error = std::string("unknown option ") + option;
            return std::nullopt;
        }
        if (!ok) {
            error = std::string("bad value for ") + option + ": " + value;
            return std::nullopt;
        }
    }
    // Catches an empty folder name as well as a missing option.
    if (options.dataFolder.empty()) {
        error = "--data is required";
        return std::nullopt;
    }
    return options;
}

}  // namespace mv2::ride
