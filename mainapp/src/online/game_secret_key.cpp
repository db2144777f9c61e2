#include "mainapp/src/online/game_secret_key.h"

#include "online/core/endpoints.h"
#include "platform/registry/registry.h"

namespace mv2::mainapp {

namespace {

constexpr size_t maxKeyLength = 31;  // what the list request carries

}  // namespace

std::string GameSecretKey(const std::string& gameName, registry::Store& store) {
    // The service gives each game name its key; it belongs to the installation.
    registry::Key key;
    std::string value;
    if (registry::Key::open(registry::Hive::LocalMachine, online::OnlineEndpointsKey, key, store) !=
            registry::Success ||
        key.readString("SecretKey_" + gameName, value, maxKeyLength + 1) != registry::Success) {
        return {};
    }
    return value;
}

std::string GameSecretKey(const std::string& gameName) { return GameSecretKey(gameName, registry::Store::Instance()); }

}  // namespace mv2::mainapp
