/*
 * Reads the profile name from the product key in the local machine hive and turns any failure into
 * an empty text.
 */
#include "tools/diag/diag_settings.h"

#include "engine/core/registry_layout.h"
#include "platform/registry/registry.h"

namespace mv2::diag {

namespace {

constexpr size_t kProfileNameBuffer = 255;

std::string readText(const registry::Key& key, const char* name, size_t buffer) {
    std::string value;
    // LoadDiagSettings does not look at the result of opening the key; a key that failed to open
    // is caught here.
    if (!key.isOpen() || key.readString(name, value, buffer) != registry::Success) return {};
    return value;
}

}  // namespace

DiagSettings LoadDiagSettings(int sport, bool formerKeyScheme) {
    registry::Key key;
    registry::Key::open(registry::Hive::LocalMachine, core::productKeyPath(sport, formerKeyScheme), key);
    DiagSettings settings;
    settings.profileName = readText(key, "ProfileName", kProfileNameBuffer);
    return settings;
}

}  // namespace mv2::diag
