/*
 * Builds one GET request that reports user, product, version, distribution, machine and game to
 * the endpoint's motdUrl, and returns 1 or 0 depending on whether HttpGet accepted it.
 */
#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/machine_id.h"
#include "online/http/http_client.h"

#include <string>

namespace mv2::online {

namespace {
constexpr size_t maxUrlLength = 2047;
}

int ReportUsage(int userId, int productId, const char* versionText, int distributionId, int blocking) {
    if (AvailabilityCheckResult() != AvailabilityAvailable || !versionText) return 0;
    const char* game = OnlineCurrentGameName();
    // Without a hook the uniqueid parameter is still sent, but with no value.
    const char* machine = UniqueIdHook ? UniqueIdHook(game) : "";
    // Each value is encoded, so that none can add parameters of its own or end the URL.
    const std::string url = OnlineCurrentEndpoints().motdUrl + "?userid=" + std::to_string(userId) +
                            "&productid=" + std::to_string(productId) +
                            "&versionuniqueid=" + HttpQueryValue(versionText) +
                            "&distid=" + std::to_string(distributionId) + "&uniqueid=" + HttpQueryValue(machine) +
                            "&gamename=" + HttpQueryValue(game);
    // Exactly 2047 characters still go out; a longer URL is dropped whole, because cutting it
    // would damage its last parameters.
    if (url.size() > maxUrlLength) return 0;
    return HttpGet(url.c_str(), blocking, nullptr, nullptr) >= 0 ? 1 : 0;
}

}  // namespace mv2::online
