/*
 * Picks between the launcher's help text, its command-line form and its window form, and turns the
 * outcome into an exit code. The arguments are read once; help comes before an error, an error
 * before a launch, and a window system is opened only when none of these applied. Refused
 * arguments or a missing display give 2.
 */
#include "tools/serversetup/server_setup_main.h"

#include "platform/window/message_box.h"
#include "platform/window/window_system.h"
#include "tools/serversetup/command_line_form.h"
#include "tools/serversetup/setup_form.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace mv2::serversetup {

int ServerSetupWinMain(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLineForm commandLine = ReadCommandLineForm(arguments);
    if (commandLine.help) {
        std::cout << CommandLineHelp();
        return 0;
    }
    if (!commandLine.error.empty()) {
        std::cerr << "MV2GameSpyServerSetup: " << commandLine.error << "\n";
        return 2;
    }
    if (commandLine.launch) return RunCommandLineForm(commandLine, HeadlessPlace{}, std::cerr);

    // Declared outside the try block, so the error box in the handler still has a window system.
    window::WindowSystem system(window::WindowSystem::Mode::Auto);
    if (!system.hasDisplay()) {
        std::cerr << "MV2GameSpyServerSetup: no display for the setup form; give the values as options "
                     "(see --help)\n";
        return 2;
    }
    FormOptions options;
    options.switches = ReadLauncherSwitches(commandLine.switchText);
    try {
        TGSSetupMainForm form(options);
        form.run();
    } catch (const std::exception& e) {
        window::messageBox(nullptr, e.what(), ApplicationTitle(options.switches), window::MB_ICONERROR);
    }
    return 0;
}

}  // namespace mv2::serversetup
