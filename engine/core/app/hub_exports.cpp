// The multi-bike hub's functions of the engine library: the hub's configuration
// read anew from the equipment library for every query, thin passes to its hub
// exports and getters, the slot grades of the multiplayer session, and the hub's
// selection and port kept in the global settings record.

#include "engine/core/app/MV2_Engine.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/hub_config.h"
#include "engine/core/form/equipment_start.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"

#include <cstring>
#include <optional>

namespace {

using ergolink::Hub16_to_1Config;
using mv2::mp::MV2MPManager;

// The device number that marks the hub as selected in the global settings and is given to the
// equipment library.
constexpr int kHubDevice = 51;
// Upper bound for indexing the configuration's slot array, checked whatever lastUsedSlot says.
constexpr int kHubSlots = 16;

// The hub's configuration as the equipment library holds it, or nothing.
std::optional<Hub16_to_1Config> hubConfig() {
    Hub16_to_1Config config{};
    if (!Get_16_to_1_Config(&config)) return std::nullopt;
    return config;
}

// Takes a plain function pointer, so the getters' lambdas must not capture anything. Without a
// configuration the answer is -1, which the two getters that yield 0 or 1 cannot otherwise give.
int configValue(int (*field)(const Hub16_to_1Config&)) {
    const std::optional<Hub16_to_1Config> config = hubConfig();
    return config ? field(*config) : -1;
}

// A slot entry of the configuration, when the slot lies in its used range.
std::optional<ergolink::Hub16_to_1Slot> usedSlot(int slot) {
    const std::optional<Hub16_to_1Config> config = hubConfig();
    if (!config || slot < 0 || slot >= kHubSlots || slot > config->lastUsedSlot) return std::nullopt;
    return config->slots[slot];
}

// The global settings record, read from the registry when the engine has none yet.
_GlobalDataStruct* globalData() {
    MV2Game* engine = MV2Game::Instance();
    if (!engine) return nullptr;
    if (!engine->GlobalData) engine->ReadRegistryGlobalData(-1);
    return engine->GlobalData.get();
}

// Writes only for an existing engine; its callers have got the record from globalData() just
// before, so there is one.
void storeGlobalData() {
    if (MV2Game* engine = MV2Game::GetInstance()) engine->WriteRegistryGlobalData(false);
}

}  // namespace

// Any nonzero location is reported as 1, leaving three answers: 0, 1 and -1 for no configuration.
int MV2KT_16_to_1_GetLocation() {
    return configValue([](const Hub16_to_1Config& c) { return c.location != 0 ? 1 : 0; });
}

int MV2KT_16_to_1_GetNetwork() {
    return configValue([](const Hub16_to_1Config& c) { return int(c.network); });
}

int MV2KT_16_to_1_GetUnits() {
    return configValue([](const Hub16_to_1Config& c) { return c.pounds != 0 ? 1 : 0; });
}

int MV2KT_16_to_1_GetNumBikes() {
    return configValue([](const Hub16_to_1Config& c) { return int(c.numBikes); });
}

int MV2KT_16_to_1_GetLastUsedSlot() {
    return configValue([](const Hub16_to_1Config& c) { return int(c.lastUsedSlot); });
}

// Lying in the used range is not enough, since a slot there can be empty; its present mark
// decides.
bool MV2KT_16_to_1_BikeExists(int slot) {
    const std::optional<ergolink::Hub16_to_1Slot> entry = usedSlot(slot);
    return entry && entry->present != 0;
}

char* MV2KT_16_to_1_GetBikeIDString(int slot, char* out) {
    if (!out) return out;
    // Emptied first, so an unused slot gives an empty text and not the buffer's old contents.
    out[0] = '\0';
    if (const std::optional<ergolink::Hub16_to_1Slot> entry = usedSlot(slot)) {
        // The stored text may fill its field without a terminator, so the search is bounded and
        // one is added after the copy. The caller's buffer needs as many bytes as the idText
        // field.
        const size_t length = strnlen(entry->idText, sizeof entry->idText - 1);
        std::memcpy(out, entry->idText, length);
        out[length] = '\0';
    }
    return out;
}

// Location and units are reduced to true or false, matching what their getters report; the network
// number goes through unchanged.
bool MV2KT_16_to_1_ResetConfiguration(int location, int network, int units) {
    return Set_16_to_1_Config(location != 0, network, units != 0) != 0;
}

int MV2KT_16_to_1_AddBike(const char* id1, const char* id2, const char* id3) {
    return Add_16_to_1_BikeUsingAsciiID(id1, id2, id3);
}

int MV2KT_16_to_1_AddBikeUsingHexID(int b1, int b2, int b3) { return Add_16_to_1_BikeUsingHexID(b1, b2, b3); }

int MV2KT_16_to_1_RemoveBike(int slot) { return Remove_16_to_1_Bike(slot); }

int MV2KT_16_to_1_SetBikeEnabled(int slot, bool enabled) { return Set16_to_1_BikeEnabled(slot, enabled); }

int MV2KT_16_to_1_GetBikeEnabled(int slot) { return Get16_to_1_BikeEnabled(slot); }

bool MV2KT_16_to_1_Start() { return StartPollingBikes16_to_1() != 0; }

int MV2KT_16_to_1_Stop() { return Stop16_to_1(); }

float MV2KT_16_to_1_GetSpeed(int bike) { return HLDXGetSpeed(bike); }

int MV2KT_16_to_1_GetHR(int bike) { return HLDXGetHR(bike); }

int MV2KT_16_to_1_GetWatts(int bike) { return HLDXGetWatts(bike); }

int MV2KT_16_to_1_GetCadence(int bike) { return HLDXGetCadence(bike); }

// Unlike the readings above, this comes from the multiplayer session and not from the hub. Without
// a session manager or outside its slots the grade is flat, 0.
float MV2KT_16_to_1_GetGrade(int slot) {
    const MV2MPManager* manager = MV2MPManager::Instance();
    if (!manager || slot < 0 || slot >= mv2::mp::kMaxSlots) return 0.0f;
    return manager->SlotGrades()[size_t(slot)];
}

// The library takes the grade before the bike, the reverse of this function's order.
void MV2KT_16_to_1_SetGrade(int bike, float grade) { HLDXSetGradeValue(grade, bike); }

int MV2KT_16_to_1_GetComPort() {
    const _GlobalDataStruct* global = globalData();
    return global ? global->SpinAdminComPort : 0;
}

void MV2KT_16_to_1_SetComPort(int port) {
    _GlobalDataStruct* global = globalData();
    if (!global) return;
    // With no device selected there is nothing running to restart: the port is stored and told to
    // the equipment library for a later start.
    if (global->SpinAdminEquipID == 0) {
        global->SpinAdminComPort = port;
        storeGlobalData();
        ComStuffSetCOMPort(port);
        return;
    }
    // Avoids interrupting running equipment for nothing: choosing port 3 when 3 is stored returns
    // here.
    if (port == global->SpinAdminComPort) return;
    global->SpinAdminComPort = port;
    // Stored before the restart, because StartHubEquipment is given the device number but not the
    // port. The old connection is stopped and closed before the new one opens.
    storeGlobalData();
    MovantrisComStop();
    ShutdownErgolink();
    mv2::core::StartHubEquipment(kHubDevice);
}

bool MV2KT_16_to_1_GetIsUsed() {
    const _GlobalDataStruct* global = globalData();
    return global && global->SpinAdminEquipID == kHubDevice;
}

// Switching on stores the selection, names the device to the library and then starts it. Switching
// off goes the other way round: the equipment is stopped and closed while still selected, and the
// selection is cleared last.
void MV2KT_16_to_1_Use(bool use) {
    _GlobalDataStruct* global = globalData();
    if (!global) return;
    if (use) {
        global->SpinAdminEquipID = kHubDevice;
        storeGlobalData();
        ComStuffSetDeviceID(kHubDevice);
        mv2::core::StartHubEquipment(kHubDevice);
        return;
    }
    MovantrisComStop();
    ShutdownErgolink();
    global->SpinAdminEquipID = 0;
    storeGlobalData();
    ComStuffSetDeviceID(0);
}
