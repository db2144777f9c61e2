/*
 * Reads settings from two registry keys in turn. Reads go through readFrom, which opens one key
 * and runs the given reader on it; the bool and float readers build on ReadUInt. The fallback
 * works value by value, so a product key that exists but lacks a name still leads to the equipment
 * key.
 */
#include "tools/optimizer/mv2_registry.h"

#include "engine/core/registry_layout.h"
#include "platform/registry/registry.h"

namespace mv2::optimizer {

namespace {

constexpr size_t kInstallPathBuffer = 260;

template <class Read>
bool readFrom(const std::string& keyPath, Read read) {
    registry::Key key;
    return registry::Key::open(registry::Hive::LocalMachine, keyPath, key) == registry::Success && read(key);
}

}  // namespace

MV2Registry::MV2Registry(int sport)
    : productKey_(core::productKeyPath(sport, true)), fallbackKey_(core::kEquipmentKey) {}

bool MV2Registry::ReadString(const char* name, std::string& value, size_t bufferSize) const {
    auto read = [&](const registry::Key& k) { return k.readString(name, value, bufferSize) == registry::Success; };
    return readFrom(productKey_, read) || readFrom(fallbackKey_, read);
}

bool MV2Registry::ReadUInt(const char* name, uint32_t& value) const {
    auto read = [&](const registry::Key& k) { return k.readDword(name, value) == registry::Success; };
    return readFrom(productKey_, read) || readFrom(fallbackKey_, read);
}

bool MV2Registry::ReadBool(const char* name, bool& value) const {
    uint32_t number = 0;
    // A failed read leaves `value` as it was, so a default set by the caller survives.
    if (!ReadUInt(name, number)) return false;
    value = number != 0;
    return true;
}

bool MV2Registry::ReadScaledFloat(const char* name, float& value, float factor) const {
    uint32_t number = 0;
    if (!ReadUInt(name, number)) return false;
    // A stored 250 with a factor of 0.01 gives 2.5.
    value = number == 0 ? 0.0f : static_cast<float>(number) * factor;
    return true;
}

std::string ReadInstallPath(const MV2Registry& registry) {
    std::string path;
    if (!registry.ReadString("InstallPath", path, kInstallPathBuffer)) return {};
    // Only one separator goes: "/opt/a//" becomes "/opt/a/".
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

}  // namespace mv2::optimizer
