#pragma once

#include <cstddef>
#include <string>

namespace mv2::diag {

// What the utility's command line chose, each word found anywhere in it.
struct DiagSwitches {
    std::string title = "Movantris 2 KT for Cycling Diagnostics Utility";
    bool crashed = false;         // "MV2KTCrashed" or "MV2BikesCrashed": the crash is behind the user
    bool bikesVariant = false;    // "MV2BikesCrashed": the settings export is attached too
    int sport = 0;                // 0 bike, 1 run ("run"), 2 row ("row")
    bool formerKeyScheme = true;  // "-CommonAppData" selects the current scheme
};

DiagSwitches ReadDiagSwitches(const std::string& commandLine);

// What the subject is made from: the caption's first characters.
inline constexpr size_t kMaxCaptionRead = 259;

// The mail's subject: the caption (its first 259 characters) cut at its last blank
// ("... Diagnostics Utility" gives "... Diagnostics"); one without a blank stays whole.
std::string MailSubject(const std::string& caption);

}  // namespace mv2::diag
