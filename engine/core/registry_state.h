#pragma once

#include <string>

namespace mv2::core {

// The few registry choices that hold for the whole process rather than for one
// pass over a record: which sport's product key is used, the mode name that is
// appended to profile keys, and the key path that profile listing starts from.
// The start exports set them; the record readers and writers only read them.
struct RegistryState {
    int registrySport = 0;
    std::string modeName;
    std::string registryPath;
    // The name PrepForRegReadOfProfileData last used.
    std::string profileNameBuffer;
};

RegistryState& registryState();

}  // namespace mv2::core
