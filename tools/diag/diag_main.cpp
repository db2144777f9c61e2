/*
 * Reads the command line and runs the utility either at once or through its dialog. Arguments that
 * are not its own options are joined into one text, which ReadDiagSwitches searches later.
 * DiagWinMain settles help, errors and the run without a dialog before it creates the window
 * system, so none of these needs a display.
 */
#include "tools/diag/diag_main.h"

#include "platform/window/message_box.h"
#include "platform/window/window_system.h"
#include "tools/diag/diag_dialog.h"
#include "tools/diag/diag_session.h"

#include <exception>
#include <iostream>

namespace mv2::diag {

// For example, -row --description "It froze" --copy-to a@b gives the switch text "-row", the
// description "It froze", the addresses "a@b" and a headless run.
DiagCommandLine ReadDiagCommandLine(const std::vector<std::string>& arguments) {
    DiagCommandLine c;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help") {
            c.help = true;
        } else if (a == "--description" || a == "--copy-to") {
            // The next argument is taken as the value whatever it looks like, so "--description
            // --help" makes "--help" the description.
            if (i + 1 >= arguments.size()) {
                c.error = a + " needs a value";
                return c;
            }
            (a == "--description" ? c.description : c.addresses) = arguments[++i];
            // Set even for an empty value; RunHeadlessDiag then refuses the empty description with
            // code 2.
            if (a == "--description") c.headless = true;
        } else {
            // Unknown options land here too and raise no error.
            if (!c.switchText.empty()) c.switchText += ' ';
            c.switchText += a;
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (!c.headless && !c.addresses.empty()) c.error = "--copy-to goes with --description";
    return c;
}

std::string DiagHelp() {
    return "Usage: MV2KTDiag [-MV2KTCrashed | -MV2BikesCrashed] [-row | -run] [-CommonAppData]\n"
           "                 [--description TEXT [--copy-to ADDRESSES]]\n"
           "Writes a report of this machine (and, after -MV2BikesCrashed, an export of the settings) into the\n"
           "engine's data folder of the sport, and mails it with the engine's log to support: the files are\n"
           "gathered in one archive there, which the desktop's mail program (xdg-email) is given to attach.\n"
           "Without --description the dialog asks for the description of the problem; with it, the utility\n"
           "sends at once, copying the mail to the addresses given (separated by blanks, commas, colons or\n"
           "semicolons). Without a mail program the archive's path is printed for sending by hand.\n";
}

int RunHeadlessDiag(const DiagCommandLine& commandLine, Clock& clock, std::ostream& out) {
    DiagSession session(ReadDiagSwitches(commandLine.switchText));
    // Tested before prepare(), so a refused run does not replace an earlier report.
    if (commandLine.description.empty()) {
        out << kNoDescriptionText << "\n";
        return 2;
    }
    // Problems are printed but do not stop the run; the mail is still tried with whatever files
    // exist.
    for (const std::string& problem : session.prepare()) out << problem << "\n";
    // The dialog's caption is set from the same title, so both forms produce the same subject.
    const std::string subject = MailSubject(session.switches().title);
    const MailOutcome outcome =
        session.send(session.mail(subject, commandLine.description, commandLine.addresses), clock);
    out << session.resultText(outcome) << "\n";
    return outcome.handedOver ? 0 : 1;
}

int DiagWinMain(int argc, char** argv) {
    const DiagCommandLine commandLine = ReadDiagCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Help is tested before the error, so "--help --description" prints the help although a value
    // is missing.
    if (commandLine.help) {
        std::cout << DiagHelp();
        return 0;
    }
    if (!commandLine.error.empty()) {
        std::cerr << "MV2KTDiag: " << commandLine.error << " (see --help)\n";
        return 2;
    }
    if (commandLine.headless) return RunHeadlessDiag(commandLine, SystemClock::Instance(), std::cout);

    // Declared before the dialog and therefore destroyed after it.
    window::WindowSystem system(window::WindowSystem::Mode::Auto);
    if (!system.hasDisplay()) {
        std::cerr << "MV2KTDiag: no display for the dialog; give the description with --description (see --help)\n";
        return 2;
    }
    // Created outside the try block because the handler still needs its title.
    DiagSession session(ReadDiagSwitches(commandLine.switchText));
    try {
        CMV2KTDiagDlg dialog(session, SystemClock::Instance());
        // The result is not used: the program returns 0 after a send, a cancel or a reported
        // exception alike.
        dialog.DoModal();
    } catch (const std::exception& e) {
        window::messageBox(nullptr, e.what(), session.switches().title, window::MB_ICONERROR);
    }
    return 0;
}

}  // namespace mv2::diag
