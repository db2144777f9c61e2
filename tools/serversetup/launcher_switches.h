#pragma once

#include <string>

namespace mv2::serversetup {

// The program-wide choices of the launcher's own command line, set once at start.
struct LauncherSwitches {
    int sportSwitch = 0;  // 0 bike, 1 run, 2 row: the settings key served
    bool ktEdition = false;
    bool formerKeyScheme = true;  // "-CommonAppData" selects the current scheme
};

// Each switch is found anywhere in the text. Of "-n", "-w", "-ktb", "-ktn" and "-ktw"
// the first found in that order takes effect; "-CommonAppData" is tested apart.
LauncherSwitches ReadLauncherSwitches(const std::string& commandLine);

// "Movantris 2 KT GameSpy Server Setup" for the KT edition, else without "KT".
std::string ApplicationTitle(const LauncherSwitches& switches);

// The settings key of the switches' sport under their key scheme.
std::string BaseKeyPath(const LauncherSwitches& switches);

}  // namespace mv2::serversetup
