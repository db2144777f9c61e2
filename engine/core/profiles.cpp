/*
 * Lists, deletes and selects user profiles in the registry. Listing and selecting share
 * registryPath in RegistryState: EnumProfileNames sets it to the equipment key, and
 * PrepForRegReadOfProfileData appends a profile name to it, so it must hold the parent key's path
 * when that method is called.
 */
#include "engine/core/mv2_game.h"

#include "engine/core/registry_layout.h"
#include "engine/core/registry_state.h"
#include "engine/core/settings_reg_key.h"
#include "platform/registry/registry.h"

#include <strings.h>

using mv2::registry::Hive;
using mv2::registry::Key;
using mv2::registry::Success;

namespace {

// Course keys sit beside the profiles below the equipment key; they are no profiles.
bool isCourseKeyNameNoCase(const std::string& name) {
    // Only the first four characters count, in either case, so "bk2-007" is a course key.
    for (const char* prefix : {"BK2-", "RN2-", "RW2-", "VK2-", "SP2-", "KD2-"})
        if (strncasecmp(name.c_str(), prefix, 4) == 0) return true;
    return false;
}

constexpr size_t kSubkeyNameBuffer = 500;

}  // namespace

int MV2Game::EnumProfileNames() {
    mv2::core::RegistryState& state = mv2::core::registryState();
    state.registryPath = mv2::core::kEquipmentKey;
    Key key;
    if (Key::open(Hive::LocalMachine, state.registryPath, key) != Success) return 0;
    std::string name;
    // Both early returns come before the clear, so ProfileNames then keeps its earlier entries.
    if (key.enumSubkey(0, name) != Success) return 0;
    ProfileNames.clear();
    int count = 0;
    for (uint32_t index = 0; key.enumSubkey(index, name) == Success && name.size() < kSubkeyNameBuffer; ++index) {
        if (isCourseKeyNameNoCase(name)) continue;
        ProfileNames.push_back(name);
        ++count;
    }
    return count;
}

void MV2Game::DeleteUserProfile(const char* name) {
    CSettingsRegKey product(nullptr, nullptr, nullptr, -1, -1, LegacyRegistry);
    product.DeleteProfileKey(name ? name : "");
}

void MV2Game::PrepForRegReadOfProfileData(Key* key, const char* name) {
    if (!key) return;
    mv2::core::RegistryState& state = mv2::core::registryState();
    std::string profile = name ? name : "";
    // Without a name the stored ProfileName is used, so the key passed in must already be open
    // where that value is kept.
    if (!name && key->readString("ProfileName", profile, kSubkeyNameBuffer + 1) != Success) return;
    if (profile.empty()) return;
    state.profileNameBuffer = profile;
    key->close();
    state.registryPath += profile + "\\";
    // If the profile's subkey does not open, path and key both go back to the equipment key, so
    // that the two still agree.
    if (Key::open(Hive::LocalMachine, state.registryPath, *key) != Success) {
        state.registryPath = mv2::core::kEquipmentKey;
        Key::open(Hive::LocalMachine, state.registryPath, *key);
    }
}
