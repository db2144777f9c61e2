/*
 * Looks for fixed words anywhere in the command line to choose title, sport and variant, and cuts
 * a window caption down to a mail subject.
 */
#include "tools/diag/diag_switches.h"

namespace mv2::diag {

namespace {

bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

DiagSwitches ReadDiagSwitches(const std::string& commandLine) {
    DiagSwitches s;
    // When both crash words are present the first test wins and bikesVariant stays false.
    if (has(commandLine, "MV2KTCrashed")) {
        s.crashed = true;
    } else if (has(commandLine, "MV2BikesCrashed")) {
        s.crashed = true;
        s.bikesVariant = true;
        s.title = "Movantris 2 for Bikes Diagnostics Utility";
    }
    // A sport's title replaces the bikes title set above, but bikesVariant stays set. "row" wins
    // over "run".
    if (has(commandLine, "row")) {
        s.sport = 2;
        s.title = "Movantris 2 KT for Rowing Diagnostics Utility";
    } else if (has(commandLine, "run")) {
        s.sport = 1;
        s.title = "Movantris 2 KT for Running/Skiing Diagnostics Utility";
    }
    // Inverted: the former scheme holds unless the switch is present.
    s.formerKeyScheme = !has(commandLine, "-CommonAppData");
    return s;
}

std::string MailSubject(const std::string& caption) {
    const std::string text = caption.substr(0, kMaxCaptionRead);
    const size_t blank = text.rfind(' ');
    return blank == std::string::npos ? text : text.substr(0, blank);
}

}  // namespace mv2::diag
