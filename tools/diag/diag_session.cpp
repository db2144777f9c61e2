/*
 * Gathers the diagnostic files in the sport's data folder, composes the mail and words the result
 * for the user. The constructor fixes the folder, and prepare() loads the profile name that goes
 * into the report's and archive's names. So prepare() has to run before mail(), send() and
 * resultText(), which work out the paths anew from that shared state. The outcome of a send is not
 * kept here; the caller passes it to resultText().
 */
#include "tools/diag/diag_session.h"

#include "engine/core/data_folder.h"
#include "engine/core/registry_layout.h"
#include "tools/diag/address_list.h"
#include "tools/diag/diag_settings.h"
#include "tools/diag/settings_export.h"
#include "tools/diag/system_report.h"

#include <system_error>
#include <utility>

namespace mv2::diag {

namespace fs = std::filesystem;

namespace {

// Paths are listed one to a line in the order given; `bikes` changes only the product name.
std::string manualMailText(const std::vector<std::string>& paths, bool bikes) {
    std::string text =
        "Unable to automatically create and send the email to Support.\n\nYou will need to create and send your own "
        "email message.  In the email, please give a detailed description of the steps taken to cause ";
    text += bikes ? "Movantris 2" : "Movantris 2 KT";
    text += " to crash.  Also attach the following files:\n\n";
    for (const std::string& path : paths) text += path + "\n";
    text +=
        "\nOnce we receive your email, we will review your diagnostic information and respond as soon as "
        "possible.";
    return text;
}

}  // namespace

DiagSession::DiagSession(DiagSwitches switches) : switches_(std::move(switches)) {
    // Reads the member and not the parameter, which has been moved from. The folder may come back
    // empty, and prepare() tests for that.
    folder_ = core::MakeDataFolder(switches_.sport);
}

// The name is empty until prepare() has run; the report would then be called "DxDiagFor.txt".
std::string DiagSession::namePart() const { return SafeFileNamePart(profileName_); }

// A profile "Team 7" gives "DxDiagForTeam_7.txt".
fs::path DiagSession::reportFile() const { return folder_ / ("DxDiagFor" + namePart() + ".txt"); }

fs::path DiagSession::logFile() const {
    // The engine writes its log as "debug.txt"; a "Debug.txt" is taken where one is.
    std::error_code ec;
    // With the error code overload a failed check counts as "not there" and does not throw, so the
    // lower-case name is the fallback.
    if (fs::exists(folder_ / "Debug.txt", ec)) return folder_ / "Debug.txt";
    return folder_ / "debug.txt";
}

fs::path DiagSession::exportFile() const { return folder_ / "Registry.txt"; }

fs::path DiagSession::archiveFile() const { return folder_ / ("DiagnosticsFor" + namePart() + ".tar"); }

std::vector<std::string> DiagSession::prepare() {
    std::vector<std::string> problems;
    // Has to come first, since reportFile() below contains the profile name.
    profileName_ = LoadDiagSettings(switches_.sport, switches_.formerKeyScheme).profileName;
    // With an empty folder the paths would be relative, and the files would land in the current
    // directory.
    if (folder_.empty()) {
        problems.push_back("The data folder cannot be made; no file was written.");
        return problems;
    }
    std::error_code ec;
    // The old report goes first, so that a failed write cannot leave a stale one to be mailed. The
    // error code is ignored because a missing file is the usual case on a first run.
    fs::remove(reportFile(), ec);
    std::string error;
    if (!WriteSystemReport(reportFile(), &error)) problems.push_back(error);
    // The variant is tested first, so the export runs only for bikes. A failed report does not
    // prevent it.
    if (switches_.bikesVariant &&
        !ExportSettingsKey(core::productKeyPath(switches_.sport, switches_.formerKeyScheme), exportFile(), &error))
        problems.push_back(error);
    return problems;
}

DiagnosticMail DiagSession::mail(const std::string& subject, const std::string& description,
                                 const std::string& addressesText) const {
    DiagnosticMail m;
    m.subject = subject;
    m.note = description;
    // Support comes first and counts towards the limit, so of 20 recipients at most 19 come from
    // the user.
    m.recipients.push_back({kSupportAddress, kSupportName});
    // The text is cut before it is split, so an address that crosses the limit is shortened and
    // not dropped.
    for (const std::string& address : SplitAddresses(addressesText.substr(0, kMaxAddressesText))) {
        if (m.recipients.size() >= kMaxRecipients) break;
        m.recipients.push_back({address, address});
    }
    m.attachments.push_back({reportFile(), reportFile().filename().string()});
    // Attached under one fixed name, whichever spelling logFile() found.
    m.attachments.push_back({logFile(), "Debug.txt"});
    if (switches_.bikesVariant) m.attachments.push_back({exportFile(), "Registry.txt"});
    return m;
}

MailOutcome DiagSession::send(const DiagnosticMail& m, Clock& clock) const {
    return SendDiagnosticMail(m, archiveFile(), clock);
}

std::string DiagSession::resultText(const MailOutcome& outcome) const {
    if (outcome.handedOver) return kThanksText;
    std::vector<std::string> paths = {reportFile().string(), logFile().string()};
    if (switches_.bikesVariant) paths.push_back(exportFile().string());
    std::string text = manualMailText(paths, switches_.bikesVariant);
    // An archive can exist although the mail was not handed over, for instance when no mail
    // program is installed. The user then sees the single files, the archive and, in brackets, the
    // reason.
    if (outcome.archived)
        text += "\n\nThe files are gathered in one archive, ready to attach:\n" + archiveFile().string();
    if (!outcome.error.empty()) text += "\n\n(" + outcome.error + ")";
    return text;
}

}  // namespace mv2::diag
