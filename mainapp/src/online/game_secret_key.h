#pragma once

#include <string>

namespace mv2::registry {
class Store;
}

namespace mv2::mainapp {

// The online service's secret key of a game name: the string value
// "SecretKey.<game>" under the online service's settings key, else the game's
// built-in key (empty for a game without one). Only the browser and the
// reporting client are handed it.
std::string GameSecretKey(const std::string& gameName, registry::Store& store);
std::string GameSecretKey(const std::string& gameName);

}  // namespace mv2::mainapp
