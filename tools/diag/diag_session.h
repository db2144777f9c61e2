#pragma once

#include "platform/clock/clock.h"
#include "tools/diag/diag_switches.h"
#include "tools/diag/diagnostic_mail.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mv2::diag {

inline constexpr const char* kNoDescriptionText =
    "Please type a description of the problem you experienced.  Include the tasks you performed in the software "
    "that produced the crash.";
inline constexpr const char* kThanksText =
    "Thank your for submitting your diagnostic information.  We will review this information and respond to your "
    "email as soon as possible.";

// What the utility gathers and sends, apart from its dialog: the files in the
// engine's data folder of the sport, and the mail with them.
class DiagSession {
public:
    explicit DiagSession(DiagSwitches switches);

    // Reads the settings and writes the system report afresh (and, for the bikes
    // variant, the settings export) into the data folder. What failed, one line
    // each; empty when all was written.
    std::vector<std::string> prepare();

    // The mail to support and the further addresses, with the files attached: the
    // report, the log and (bikes variant) the export.
    DiagnosticMail mail(const std::string& subject, const std::string& description,
                        const std::string& addressesText) const;
    MailOutcome send(const DiagnosticMail& mail, Clock& clock) const;

    // The message for the user after a send: thanks, or how to send the files by hand.
    std::string resultText(const MailOutcome& outcome) const;

    const DiagSwitches& switches() const { return switches_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path reportFile() const;
    std::filesystem::path logFile() const;
    std::filesystem::path exportFile() const;
    std::filesystem::path archiveFile() const;

private:
    std::string namePart() const;

    DiagSwitches switches_;
    std::filesystem::path folder_;
    std::string profileName_;
};

}  // namespace mv2::diag
