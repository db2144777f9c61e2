/*
 * Passes the menus' questions about ports and devices straight to the equipment library.
 */
#include "mainapp/src/settings/equipment_catalog.h"

#include "Ergolink/Ergolink.h"

namespace mv2::mainapp {

void ErgolinkCatalog::GetCommPorts(int (&ports)[16]) {
    // Cleared first, so entries the library leaves alone read as 0.
    for (int& port : ports) port = 0;
    HLDXGetCommPorts(ports);
}

// The leading :: reaches the library's function; without it the method would call itself.
int ErgolinkCatalog::GetEquipmentID(int sport, int index) { return ::GetEquipmentID(sport, index); }

const char* ErgolinkCatalog::GetDeviceName(int sport, int index) { return ::GetDeviceName(sport, index); }

const char* ErgolinkCatalog::GetDeviceShortName(int sport, int index) { return ::GetDeviceShortName(sport, index); }

uint16_t ErgolinkCatalog::GetEquipCaps(int deviceType) { return MovantrisGetEquipCaps(deviceType); }

}  // namespace mv2::mainapp
