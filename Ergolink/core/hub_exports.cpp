// The 16-to-1 hub's exports forward to the hub module while the selected
// device is the hub (type 51); for any other device, or while the hub module
// is not part of the build, they give the "not the hub" results.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/equip_threads.h"
#include "Ergolink/core/hub_config.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"

using namespace ergolink;

namespace {

constexpr int kHubCode = 51;
constexpr int kNotTheHub = -5;

// The hub module, or null when the device is not the hub.
const HubServices* hub() {
    if (g_ComStuff.nDeviceType != kHubCode) return nullptr;
    return &optionalServices().hub;
}

}  // namespace

int Get_16_to_1_Config(void* buffer) {
    const HubServices* services = hub();
    if (!services || !services->readConfig || !buffer) return 0;
    return services->readConfig(buffer) ? 1 : 0;
}

int Set_16_to_1_Config(bool usUnits, int network, bool pounds) {
    const HubServices* services = hub();
    if (!services || !services->writeConfig) return 0;
    return services->writeConfig(usUnits ? 1 : 0, network, pounds ? 1 : 0) ? 1 : 0;
}

int Add_16_to_1_BikeUsingAsciiID(const char* id1, const char* id2, const char* id3) {
    const HubServices* services = hub();
    if (!services || !services->addBikeAscii) return kNotTheHub;
    const int result = services->addBikeAscii(id1, id2, id3);
    g_Hub16_to_1Config.configRead = 0;
    return result;
}

int Add_16_to_1_BikeUsingHexID(int b1, int b2, int b3) {
    const HubServices* services = hub();
    if (!services || !services->addBikeHex) return kNotTheHub;
    const int result =
        services->addBikeHex(static_cast<uint8_t>(b1), static_cast<uint8_t>(b2), static_cast<uint8_t>(b3));
    g_Hub16_to_1Config.configRead = 0;
    return result;
}

int Remove_16_to_1_Bike(int slot) {
    const HubServices* services = hub();
    if (!services || !services->removeBike) return kNotTheHub;
    return services->removeBike(slot);
}

int Set16_to_1_BikeEnabled(int slot, bool enabled) {
    const HubServices* services = hub();
    if (!services || !services->setBikeEnabled) return kNotTheHub;
    return services->setBikeEnabled(slot, enabled ? 1 : 0);
}

int Get16_to_1_BikeEnabled(int slot) {
    const HubServices* services = hub();
    if (!services || !services->getBikeEnabled) return kNotTheHub;
    return services->getBikeEnabled(slot);
}

int Start16_to_1() {
    const HubServices* services = hub();
    if (!services || !services->start) return 0;
    return services->start();
}

int StartPollingBikes16_to_1() {
    const HubServices* services = hub();
    if (!services || !services->startPolling || !services->startPolling()) return 0;
    // The hub polls now: run its loop in fresh threads. A loop still running
    // from before is ended first, so replacing its thread never hangs.
    bool stopped = true;
    if (!g_bLoopStopped) stopped = stopHandshake();
    freeThreads(stopped);
    createThreads();
    g_ComStuff.bRunning = true;
    resumeThreads();
    return 1;
}

int Stop16_to_1() {
    const HubServices* services = hub();
    if (!services || !services->stop) return g_ComStuff.nDeviceType - kHubCode;
    return services->stop();
}
