/*
 * Turns the launcher's command line into its program-wide choices, and those into the window title
 * and the settings key path. Switches are matched as plain substrings, not as separate words.
 */
#include "tools/serversetup/launcher_switches.h"

#include "engine/core/registry_layout.h"

namespace mv2::serversetup {

LauncherSwitches ReadLauncherSwitches(const std::string& commandLine) {
    struct Switch {
        const char* text;
        int sport;
        bool kt;
    };
    // The order is the priority: "-ktw -n" matches "-n" first and gives sport 1 without the KT
    // edition. With no match the defaults stand, sport 0 and not KT.
    static constexpr Switch switches[] = {
        {"-n", 1, false}, {"-w", 2, false}, {"-ktb", 0, true}, {"-ktn", 1, true}, {"-ktw", 2, true},
    };
    LauncherSwitches result;
    for (const Switch& s : switches) {
        if (commandLine.find(s.text) == std::string::npos) continue;
        result.sportSwitch = s.sport;
        result.ktEdition = s.kt;
        break;
    }
    result.formerKeyScheme = commandLine.find("-CommonAppData") == std::string::npos;
    return result;
}

std::string ApplicationTitle(const LauncherSwitches& switches) {
    return switches.ktEdition ? "Movantris 2 KT GameSpy Server Setup" : "Movantris 2 GameSpy Server Setup";
}

std::string BaseKeyPath(const LauncherSwitches& switches) {
    return core::productKeyPath(switches.sportSwitch, switches.formerKeyScheme);
}

}  // namespace mv2::serversetup
