#pragma once

#include "mainapp/src/settings/equipment_catalog.h"
#include "mainapp/src/settings/video_modes.h"

#include <string>
#include <vector>

namespace mv2::mainapp::testing {

// A device list of the kinds the equipment page tells apart: a machine without a
// serial port, a Daum ergometer that keeps persons, a trainer of kind 7 with a
// wheel and a stored grade type, a wind trainer (kind 10), and the two machines of
// the rowing editions.
class FakeCatalog final : public EquipmentCatalog {
public:
    struct Device {
        int type;
        const char* name;
        const char* shortName;
        uint16_t caps;
    };
    std::vector<Device> devices = {
        {0, "Keyboard", "keyboard", 0x0010},         {12, "Daum Ergometer", "daum", 0x0104},
        {5, "Road Trainer", "road", 0x0207},         {9, "Wind Trainer", "wind", 0x010A},
        {306, "Sculmare Rower", "sculmare", 0x0001}, {310, "Remvaro Rower", "remvaro", 0x0001},
    };
    std::vector<int> ports;

    void GetCommPorts(int (&out)[16]) override {
        for (int& port : out) port = 0;
        for (size_t i = 0; i < ports.size() && i < 16; ++i) out[i] = ports[i];
    }
    int GetEquipmentID(int, int index) override { return valid(index) ? devices[index].type : -1; }
    const char* GetDeviceName(int, int index) override { return valid(index) ? devices[index].name : nullptr; }
    const char* GetDeviceShortName(int, int index) override { return valid(index) ? devices[index].shortName : ""; }
    uint16_t GetEquipCaps(int type) override {
        for (const Device& device : devices)
            if (device.type == type) return device.caps;
        return 0;
    }

private:
    bool valid(int index) const { return index >= 0 && index < static_cast<int>(devices.size()); }
};

// Two adapters, each with its windowed mode first and full-screen modes after.
class FakeVideoModes final : public VideoModeList {
public:
    std::vector<std::vector<MenuVideoMode>> adapters = {
        {{0, 0, 32, true},
         {640, 480, 32, false},
         {1024, 768, 16, false},
         {1024, 768, 32, false},
         {1280, 1024, 32, false}},
        {{0, 0, 32, true}, {1920, 1080, 32, false}},
    };
    int subSystem = 0, mode = 3;
    int otherMode = 0;  // the second adapter's current mode while it is selected

    int numSubSystems() const override { return static_cast<int>(adapters.size()); }
    int currentSubSystem() const override { return subSystem; }
    bool setSubSystem(int index) override {
        if (index < 0 || index >= numSubSystems()) return false;
        subSystem = index;
        return true;
    }
    int numVideoModes() const override { return static_cast<int>(adapters[subSystem].size()); }
    std::optional<MenuVideoMode> videoModeInfo(int index) const override {
        if (index < 0 || index >= numVideoModes()) return std::nullopt;
        return adapters[subSystem][index];
    }
    int currentVideoMode() const override { return mode; }
    bool setVideoMode(int index) override {
        mode = index;
        return true;
    }
};

}  // namespace mv2::mainapp::testing
