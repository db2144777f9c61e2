#include "engine/core/settings_reg_key.h"

#include "engine/core/protected_values.h"
#include "engine/core/registry_layout.h"
#include "engine/core/registry_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using mv2::registry::Hive;
using mv2::registry::Key;
using mv2::registry::Success;
using mv2::registry::ValueType;

namespace {

// Key paths in this class always end with a backslash, so that a subkey name and
// its backslash can be appended.
std::string withSubkey(const std::string& path, const std::string& subkey) {
    std::string joined = path;
    if (!joined.empty() && joined.back() != '\\') joined += '\\';
    return joined + subkey + '\\';
}

// The key one level up: everything after the second-to-last backslash goes.
std::string parentPath(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool keyOpens(const std::string& path) {
    Key key;
    return Key::open(Hive::LocalMachine, path, key) == Success;
}

// Marks a value whose content lives in the protected store.
constexpr char kSecretMarker[] = "MV2-PROTECTED";

bool isCourseKeyName(const std::string& name) {
    for (const char* prefix : {"BK2-", "RW2-", "RN2-", "SK2-", "VK2-"})
        if (name.compare(0, std::strlen(prefix), prefix) == 0) return true;
    return false;
}

}  // namespace

void CSettingsRegKey::choosePaths(const char* rootOverride, const char* productOverride, const char* profileName,
                                  bool legacy) {
    rootPath_ = rootOverride ? rootOverride : mv2::core::kEquipmentKey;
    productPath_ =
        productOverride ? productOverride : mv2::core::productKeyPath(mv2::core::registryState().registrySport, legacy);
    // An empty name is no profile: its key would be the product key itself.
    hasProfile_ = profileName && *profileName;
    if (hasProfile_) profileName_ = profileName;
}

CSettingsRegKey::CSettingsRegKey(const char* rootOverride, const char* productOverride, const char* profileName,
                                 int courseSport, int courseIndex, bool legacy) {
    choosePaths(rootOverride, productOverride, profileName, legacy);
    rootExists_ = keyOpens(rootPath_);
    productExists_ = keyOpens(productPath_);
    if (hasProfile_) resolveProfileForRead();
    if (courseSport >= 0 && courseIndex >= 0) {
        courseSport_ = courseSport;
        courseIndex_ = courseIndex;
        resolveCourseForRead();
    }
}

void CSettingsRegKey::resolveProfileForRead() {
    if (rootExists_) {
        std::string candidate = withSubkey(rootPath_, profileName_);
        if (keyOpens(candidate)) rootPath_ = candidate;
    }
    if (!productExists_) return;
    const std::string& mode = mv2::core::registryState().modeName;
    if (!mode.empty()) {
        std::string candidate = withSubkey(productPath_, mv2::core::profileKeyName(profileName_, mode));
        if (keyOpens(candidate)) {
            productPath_ = candidate;
            return;
        }
    }
    std::string candidate = withSubkey(productPath_, profileName_);
    if (keyOpens(candidate)) productPath_ = candidate;
}

void CSettingsRegKey::resolveCourseForRead() {
    std::string course = mv2::core::courseKeyName(courseSport_, courseIndex_);
    if (course.empty()) return;
    if (rootExists_) {
        std::string candidate = withSubkey(rootPath_, course);
        if (keyOpens(candidate)) rootPath_ = candidate;
    }
    std::string candidate = withSubkey(productPath_, course);
    // Without its course key a profile's course values come from the product key;
    // the product key's own course values then come from the key above it, which
    // holds none, so they keep their defaults.
    productPath_ = keyOpens(candidate) ? candidate : parentPath(productPath_);
}

CSettingsRegKey CSettingsRegKey::InitForWrite(const char* productOverride, const char* profileName, int courseSport,
                                              int courseIndex, bool legacy) {
    CSettingsRegKey key;
    key.choosePaths(nullptr, productOverride, profileName, legacy);
    if (key.hasProfile_)
        key.productPath_ = withSubkey(key.productPath_,
                                      mv2::core::profileKeyName(key.profileName_, mv2::core::registryState().modeName));
    if (courseSport != -1 || courseIndex != -1) {
        std::string course =
            courseSport >= 0 && courseIndex >= 0 ? mv2::core::courseKeyName(courseSport, courseIndex) : std::string();
        // A course that has no key name (an unknown sport, a negative index) gets no
        // key: its values must not land in the profile or product key above it.
        if (course.empty()) return key;
        key.courseSport_ = courseSport;
        key.courseIndex_ = courseIndex;
        key.productPath_ = withSubkey(key.productPath_, course);
    }
    // Creating the deepest key creates every missing key above it.
    if (Key::create(Hive::LocalMachine, key.productPath_, key.productKey_) == Success) {
        key.writable_ = true;
        key.productExists_ = true;
    } else {
        key.productKey_.close();
    }
    return key;
}

bool CSettingsRegKey::openProduct(Key& key) const {
    return productExists_ && Key::open(Hive::LocalMachine, productPath_, key) == Success;
}

bool CSettingsRegKey::ReadDword(std::string_view name, int32_t& field) const {
    Key key;
    return openProduct(key) && key.readInt(name, field) == Success;
}

bool CSettingsRegKey::ReadUnsigned(std::string_view name, uint32_t& field) const {
    Key key;
    return openProduct(key) && key.readDword(name, field) == Success;
}

bool CSettingsRegKey::ReadFlag(std::string_view name, bool& field) const {
    uint32_t value = 0;
    if (!ReadUnsigned(name, value)) return false;
    field = value != 0;
    return true;
}

bool CSettingsRegKey::ReadText(std::string_view name, std::string& field, size_t size) const {
    Key key;
    return openProduct(key) && key.readString(name, field, size) == Success;
}

bool CSettingsRegKey::ReadDouble(std::string_view name, double& field) const {
    Key key;
    ValueType type;
    std::vector<uint8_t> data;
    if (!openProduct(key) || key.queryValue(name, type, data) != Success || data.size() != sizeof(double)) return false;
    double value = 0;
    std::memcpy(&value, data.data(), sizeof(double));
    // The records keep these numbers as floats: a stored number that no float holds
    // (not a number, infinite, or beyond the float range) is malformed.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return false;
    field = value;
    return true;
}

bool CSettingsRegKey::ReadSecret(std::string_view name, std::string& field, size_t size) const {
    Key key;
    ValueType type;
    std::vector<uint8_t> data;
    if (!openProduct(key) || key.queryValue(name, type, data) != Success) return false;
    if (type != ValueType::Binary) return key.readString(name, field, size) == Success;
    if (data != std::vector<uint8_t>(kSecretMarker, kSecretMarker + sizeof kSecretMarker - 1)) return false;
    auto secret = mv2::core::ProtectedValues::ForRegistry().Load(productPath_, name);
    if (!secret || secret->size() + 1 > size) return false;
    field = *secret;
    return true;
}

bool CSettingsRegKey::HasValue(std::string_view name) const {
    Key key;
    ValueType type;
    uint32_t size = 0;
    return openProduct(key) && key.queryInfo(name, type, size) == Success;
}

bool CSettingsRegKey::WriteDword(std::string_view name, int32_t value) {
    if (!writable_) return false;
    if (productKey_.setInt(name, value) != Success) writable_ = false;
    return writable_;
}

bool CSettingsRegKey::WriteText(std::string_view name, std::string_view value) {
    if (!writable_) return false;
    if (productKey_.setString(name, value) != Success) writable_ = false;
    return writable_;
}

bool CSettingsRegKey::WriteDouble(std::string_view name, double value) {
    if (!writable_) return false;
    if (productKey_.setBinary(name, &value, sizeof value) != Success) writable_ = false;
    return writable_;
}

bool CSettingsRegKey::WriteSecret(std::string_view name, std::string_view value) {
    if (!writable_) return false;
    if (!mv2::core::ProtectedValues::ForRegistry().Store(productPath_, name, value) ||
        productKey_.setBinary(name, kSecretMarker, sizeof kSecretMarker - 1) != Success)
        writable_ = false;
    return writable_;
}

bool CSettingsRegKey::ListProfileKeys(std::vector<std::string>& profileList) const {
    profileList.clear();
    Key key;
    if (!openProduct(key)) return true;
    std::string name;
    for (uint32_t index = 0; profileList.size() < kMaxProfiles; ++index) {
        // A name too long for its entry ends the listing, as any other failure does.
        if (key.enumSubkey(index, name) != Success || name.size() > kMaxProfileNameLength) break;
        profileList.push_back(name);
    }
    std::erase_if(profileList, isCourseKeyName);
    return true;
}

void CSettingsRegKey::DeleteProfileKey(const std::string& name) const {
    Key key;
    if (name.empty() || !openProduct(key)) return;
    key.flush();
    key.deleteTree(name);
    key.flush();
}
