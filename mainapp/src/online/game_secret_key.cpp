#include "mainapp/src/online/game_secret_key.h"

#include "online/core/endpoints.h"
#include "platform/registry/registry.h"

#include <cstring>

namespace mv2::mainapp {
namespace {

struct BuiltInKey {
    const char* game;
    const char* key;
};
constexpr BuiltInKey builtInKeys[] = {{"re2doduz", "q7xkf3"}};
constexpr size_t maxKeyLength = 31;

std::string builtInKey(const std::string& gameName) {
    for (const BuiltInKey& k : builtInKeys) {
        if (gameName == k.game) return k.key;
    }
    return {};
}

}  // namespace

std::string GameSecretKey(const std::string& gameName, registry::Store& store) {
    registry::Key key;
    if (registry::Key::open(registry::Hive::LocalMachine, online::OnlineEndpointsKey, key, store) ==
        registry::Success) {
        std::string value;
        if (key.readString("SecretKey." + gameName, value, maxKeyLength + 1) == registry::Success && !value.empty()) {
            return value;
        }
    }
    return builtInKey(gameName);
}

std::string GameSecretKey(const std::string& gameName) { return GameSecretKey(gameName, registry::Store::Instance()); }

}  // namespace mv2::mainapp
