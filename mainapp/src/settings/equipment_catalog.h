#pragma once

#include <cstdint>

namespace mv2::mainapp {

// The equipment library's device and port lists as the menus read them.
class EquipmentCatalog {
public:
    virtual ~EquipmentCatalog() = default;

    // Fills 16 ints with the numbers of the serial ports present; unused entries 0.
    virtual void GetCommPorts(int (&ports)[16]) = 0;
    // The device type code at a position of the sport's list.
    virtual int GetEquipmentID(int sport, int index) = 0;
    // The device's names; null past the last device.
    virtual const char* GetDeviceName(int sport, int index) = 0;
    virtual const char* GetDeviceShortName(int sport, int index) = 0;
    // Four nibbles: device kind, no serial port, resistance choices, grade type.
    virtual uint16_t GetEquipCaps(int deviceType) = 0;
};

// The equipment library itself (libErgolink).
class ErgolinkCatalog final : public EquipmentCatalog {
public:
    void GetCommPorts(int (&ports)[16]) override;
    int GetEquipmentID(int sport, int index) override;
    const char* GetDeviceName(int sport, int index) override;
    const char* GetDeviceShortName(int sport, int index) override;
    uint16_t GetEquipCaps(int deviceType) override;
};

}  // namespace mv2::mainapp
