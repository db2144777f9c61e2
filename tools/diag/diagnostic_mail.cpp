/*
 * Packs the attachments and the message into one archive and hands that to the desktop's mail
 * program. The archive comes first because it is the only file attached. The outcome records how
 * far the send got, so a caller can still point the user to a finished archive when the hand-over
 * fails.
 */
#include "tools/diag/diagnostic_mail.h"

#include "tools/common/program_start.h"
#include "tools/diag/report_archive.h"

#include <optional>
#include <sstream>

namespace mv2::diag {

namespace {

// Stored in the archive as well, so that an archive sent by hand still carries the recipients,
// subject and description.
std::string messageText(const DiagnosticMail& mail) {
    std::ostringstream text;
    for (const MailRecipient& r : mail.recipients) text << "To: " << r.displayName << " <" << r.address << ">\n";
    text << "Subject: " << mail.subject << "\n\n" << mail.note << "\n";
    return text.str();
}

// Starts the mail program with the mail, one value to an argument: its own
// options first, then the addresses.
bool handOver(const DiagnosticMail& mail, const std::filesystem::path& archive, Clock& clock, std::string* error) {
    const std::optional<std::filesystem::path> program = tools::FindOnPath(kMailProgram);
    if (!program) {
        *error = std::string("no mail program (") + kMailProgram + ") is installed";
        return false;
    }
    std::vector<std::string> arguments = {"--utf8",  "--subject", mail.subject,    "--body",
                                          mail.note, "--attach",  archive.string()};
    // Only the bare addresses are passed; the display names appear just in the archived message.
    for (const MailRecipient& r : mail.recipients) arguments.push_back(r.address);
    const pid_t pid = tools::StartProgram(*program, arguments, {}, error);
    // StartProgram was given `error`, so no text is added here.
    if (pid < 0) return false;
    const std::optional<int> exitCode = tools::WaitForExit(pid, clock, kMailProgramLimitMs);
    // Only a nonzero exit code counts as a refusal. When the wait brings no code, the mail counts
    // as handed over.
    if (exitCode && *exitCode != 0) {
        *error = std::string(kMailProgram) + " refused the mail (exit code " + std::to_string(*exitCode) + ")";
        return false;
    }
    return true;
}

}  // namespace

MailOutcome SendDiagnosticMail(const DiagnosticMail& mail, const std::filesystem::path& archive, Clock& clock) {
    MailOutcome outcome;
    std::vector<ArchiveEntry> entries;
    for (const MailAttachment& a : mail.attachments) entries.push_back({a.shownName, a.path, {}});
    // This entry carries its text directly and has an empty path, the reverse of the file entries
    // above.
    entries.push_back({"Message.txt", {}, messageText(mail)});
    outcome.archived = WriteReportArchive(archive, entries, &outcome.missing, &outcome.error);
    // Without an archive there is nothing to attach, so the mail program is not started.
    if (!outcome.archived) return outcome;
    outcome.handedOver = handOver(mail, archive, clock, &outcome.error);
    return outcome;
}

}  // namespace mv2::diag
