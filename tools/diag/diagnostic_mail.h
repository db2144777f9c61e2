#pragma once

#include "platform/clock/clock.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mv2::diag {

inline constexpr const char* kSupportAddress = "support@trelvan.com";
inline constexpr const char* kSupportName = "Trelvan Support";
// The desktop's program that opens a new mail in the user's mail program.
inline constexpr const char* kMailProgram = "xdg-email";
// How long the mail program is given to refuse the mail; one still running by
// then has the mail open in front of the user.
inline constexpr uint32_t kMailProgramLimitMs = 10000;

struct MailRecipient {
    std::string address;
    std::string displayName;
};

struct MailAttachment {
    std::filesystem::path path;
    std::string shownName;  // the file's name in the mail
};

struct DiagnosticMail {
    std::vector<MailRecipient> recipients;  // support first
    std::string subject;
    std::string note;  // the user's description
    std::vector<MailAttachment> attachments;
};

struct MailOutcome {
    bool archived = false;             // the report archive was written
    bool handedOver = false;           // the mail program took the mail with the archive attached
    std::vector<std::string> missing;  // attachments that could not be read
    std::string error;                 // why the archive or the hand-over failed
};

// Gathers the attachments and a "Message.txt" (recipients, subject and note) into
// the report archive, then hands the mail with the archive attached to the
// desktop's mail program when there is one. The archive stays either way, so a
// user without a mail program can send it by hand.
MailOutcome SendDiagnosticMail(const DiagnosticMail& mail, const std::filesystem::path& archive, Clock& clock);

}  // namespace mv2::diag
