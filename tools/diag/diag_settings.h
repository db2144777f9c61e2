#pragma once

#include <string>

namespace mv2::diag {

// The engine's global value that the utility uses, read from the product key of
// the sport under the key scheme; empty when missing. (The files it gathers lie
// in the engine's data folder, not in the install folder.)
struct DiagSettings {
    std::string profileName;  // at most 254 characters
};

DiagSettings LoadDiagSettings(int sport, bool formerKeyScheme);

}  // namespace mv2::diag
