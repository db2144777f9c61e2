/*
 * Turns a sport code plus a course index or profile name into registry key names, purely by
 * building strings without opening any key.
 */
#include "engine/core/registry_layout.h"

#include <cstdio>

namespace mv2::core {

std::string productKeyPath(int sport, bool legacy) {
    switch (sport) {
        case 1: return legacy ? kLegacyRunProductKey : kRunProductKey;
        case 2: return legacy ? kLegacyRowProductKey : kRowProductKey;
        default: return legacy ? kLegacyBikeProductKey : kBikeProductKey;
    }
}

const char* sportLetters(int sport) {
    switch (sport) {
        case 0: return "BK";
        case 1: return "RN";
        case 2: return "RW";
        case 3: return "VK";
        default: return "";
    }
}

std::string courseKeyName(int sport, int courseIndex) {
    const char* letters = sportLetters(sport);
    if (!*letters) return {};
    char name[32];
    // Indices count from zero and key names from one, padded to three digits: sport 1 with index
    // 11 gives "RN2-012".
    std::snprintf(name, sizeof name, "%s2-%03d", letters, courseIndex + 1);
    return name;
}

std::string profileKeyName(const std::string& profileName, const std::string& modeName) {
    return modeName.empty() ? profileName : profileName + "-" + modeName;
}

}  // namespace mv2::core
