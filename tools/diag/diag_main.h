#pragma once

#include "platform/clock/clock.h"

#include <ostream>
#include <string>
#include <vector>

namespace mv2::diag {

// The utility's command line: its words ("-MV2KTCrashed", "-row", ...) and the
// options of the form without its dialog.
struct DiagCommandLine {
    bool help = false;
    bool headless = false;  // --description given: no dialog
    std::string description;
    std::string addresses;   // --copy-to
    std::string switchText;  // the arguments that are no option or option value
    std::string error;
};

DiagCommandLine ReadDiagCommandLine(const std::vector<std::string>& arguments);

std::string DiagHelp();

// The utility without its dialog: writes the files and sends them with the given
// description as OK would. 0 when the mail program took the mail, 1 when it did
// not (the archive's path is in the message), 2 when the description is empty.
int RunHeadlessDiag(const DiagCommandLine& commandLine, Clock& clock, std::ostream& out);

// The program's entry.
int DiagWinMain(int argc, char** argv);

}  // namespace mv2::diag
