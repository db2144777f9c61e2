#include "engine/mp/mp_manager.h"
#include "engine/world/hud.h"

bool IsHostPlayerSlot(int slot) {
    mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    if (!manager || slot < 0 || slot >= mv2::mp::kMaxSlots) return false;
    mv2::net::SystemAddress host = mv2::net::UNASSIGNED_SYSTEM_ADDRESS;
    if (const mv2::mp::MV2ClientPeer* client = manager->ClientPeer(0))
        host = client->GetHostAddress();
    else if (const mv2::mp::MV2ServerPeer* server = manager->HostPeer())
        host = server->GetOwnAddress();
    if (host.IsUnassigned()) return false;
    // The machine, not the connection: a row holds the port its player connected
    // from, which is never the host's listening port.
    const mv2::mp::MV2PlayerRecord& row = manager->Records()[static_cast<std::size_t>(slot)];
    return row.address != 0 && row.address == host.binaryAddress;
}
