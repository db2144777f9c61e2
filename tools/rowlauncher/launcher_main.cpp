/*
 * Handles --help, and otherwise runs the launcher form under a window system in automatic mode; an
 * exception from the form ends in a message box, not in a failed exit status.
 */
#include "tools/rowlauncher/launcher_main.h"

#include "platform/window/message_box.h"
#include "platform/window/window_system.h"
#include "tools/rowlauncher/launcher_form.h"

#include <exception>
#include <iostream>
#include <string>

namespace mv2::rowlauncher {

namespace {

constexpr const char* kApplicationTitle = "Movantris 2 for Rowers";

void printHelp() {
    std::cout << "Usage: MVEE\n"
                 "Starts the rowing edition's program "
              << kRowingProgram
              << " from the launcher's own folder, in the current working folder,\n"
                 "and ends. Without a display the form is not drawn; the program is started all the same.\n";
}

}  // namespace

int LauncherWinMain(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            printHelp();
            return 0;
        }
    }
    // Declared outside the try block, so it outlives the form and still exists when the handler
    // shows its message box.
    window::WindowSystem system(window::WindowSystem::Mode::Auto);
    try {
        TEEMainFrm form;
        form.run();
    } catch (const std::exception& e) {
        window::messageBox(nullptr, e.what(), kApplicationTitle, window::MB_ICONERROR);
    }
    return 0;
}

}  // namespace mv2::rowlauncher
