#pragma once

namespace mv2::serversetup {

// The program's entry: reads the switches, then runs the form (or, given options,
// its command-line form) and returns the exit code.
int ServerSetupWinMain(int argc, char** argv);

}  // namespace mv2::serversetup
