/*
 * Turns the program's arguments into one run of the optimizer, either with its form on a display
 * or with text output alone. The argument reader picks out three options and joins every other
 * word into one text, from which the switches are read later. The entry answers the help option
 * before any window system exists, sends list and build to the headless run, and otherwise opens
 * the form. In both modes the window system is constructed before the program object, which makes
 * its windows on it.
 */
#include "tools/optimizer/optimizer_main.h"

#include "platform/window/message_box.h"
#include "platform/window/window_system.h"
#include "tools/optimizer/optimizer_program.h"

#include <exception>
#include <iostream>

namespace mv2::optimizer {

OptimizerCommandLine ReadOptimizerCommandLine(const std::vector<std::string>& arguments) {
    OptimizerCommandLine c;
    for (const std::string& a : arguments) {
        if (a == "--help") {
            c.help = true;
        } else if (a == "--list") {
            c.list = true;
        } else if (a == "--build") {
            c.build = true;
        } else {
            // Words that are no option are kept, not rejected: "-run --build -force" sets build
            // and leaves "-run -force" here.
            if (!c.switchText.empty()) c.switchText += ' ';
            c.switchText += a;
        }
    }
    return c;
}

std::string OptimizerHelp() {
    return "Usage: Movantris2 [-row | -run] [-CommonAppData] [-force] [-BK2-001 ... -RW2-032 ... -RN2-032]\n"
           "                  [--list | --build]\n"
           "Lists the courses of the sport in Courses.txt with their state and has the engine library\n"
           "(libMV2_Engine.so) build the optimized pack of each selected course in its data folder.\n"
           "  -force         every installed course loses its pack, so that it is built anew\n"
           "  -BK2-005 ...   that course loses its pack\n"
           "  --list         print the list without the form\n"
           "  --build        without the form: build every course that is not optimized, then print the list\n";
}

namespace {

void printList(TMV2_PSFileGenForm& form, std::ostream& out) {
    for (const std::string& line : form.lines()) out << line << "\n";
}

}  // namespace

int RunHeadlessOptimizer(const OptimizerCommandLine& commandLine, std::ostream& out) {
    OptimizerProgram program(ReadOptimizerSwitches(commandLine.switchText));
    // Has to come before Start, which shows the form and fills its list.
    program.state().offerConversion = false;
    if (!program.Start()) {
        out << "The optimizer's windows cannot be made.\n";
        return 1;
    }
    if (!program.state().engine.loaded()) out << kLoadFailedText << " (" << program.state().engine.error() << ")\n";
    // A library that did not load gives 1 even for a plain list, yet the list is still printed.
    int result = program.state().engine.loaded() ? 0 : 1;
    // The click requests the first build; the loop itself goes on to the further selected courses
    // and returns once no request, message or finished course is left.
    if (commandLine.build && program.form().anySelected()) {
        program.form().OnClickGO();
        program.RunLoop(OptimizerProgram::Until::Idle);
        // Courses left not optimized were built without a pack to show for it.
        for (const std::string& line : program.form().lines())
            if (line.rfind("* NOT OPTIMIZED", 0) == 0) result = 1;
    }
    // Printed before Finish, which frees the course tables and destroys the dialog.
    printList(program.form(), out);
    program.Finish();
    return result;
}

int OptimizerWinMain(int argc, char** argv) {
    const OptimizerCommandLine commandLine = ReadOptimizerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.help) {
        std::cout << OptimizerHelp();
        return 0;
    }
    if (commandLine.list || commandLine.build) {
        try {
            window::WindowSystem system(window::WindowSystem::Mode::Headless);
            return RunHeadlessOptimizer(commandLine, std::cout);
        } catch (const std::exception& e) {
            std::cerr << "Movantris2: " << e.what() << "\n";
            return 1;
        }
    }
    window::WindowSystem system(window::WindowSystem::Mode::Auto);
    if (!system.hasDisplay()) {
        std::cerr << "Movantris2: no display for the form; use --list or --build (see --help)\n";
        return 2;
    }
    try {
        OptimizerProgram program(ReadOptimizerSwitches(commandLine.switchText));
        if (program.Start()) program.RunLoop();
        program.Finish();
    } catch (const std::exception& e) {
        // By now unwinding has destroyed the program, while the window system, declared outside
        // the try block, still lives to show the box.
        window::messageBox(nullptr, e.what(), kApplicationTitle, window::MB_ICONERROR);
    }
    return 0;
}

}  // namespace mv2::optimizer
