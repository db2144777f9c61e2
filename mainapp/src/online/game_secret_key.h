#pragma once

#include <string>

namespace mv2::registry {
class Store;
}

namespace mv2::mainapp {

// The online service's secret key of a game name: the string value
// "SecretKey_<game>" under the online service's settings key (the engine's
// reporting reads the same value); empty when it is not there. Without it the
// Internet list cannot be read, while LAN browsing works. Only the browser and
// the reporting client are handed it.
std::string GameSecretKey(const std::string& gameName, registry::Store& store);
std::string GameSecretKey(const std::string& gameName);

}  // namespace mv2::mainapp
