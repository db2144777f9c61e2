// The equipment page: the devices of the sport with their ports, persons and
// resistance choices, and the clock and pause choices.
#include "mainapp/src/settings/settings_lists.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/equipment_catalog.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/menu_text.h"

#include <vector>

namespace mv2::mainapp {

namespace {

constexpr int kRowSport = 2;
// A pause choice that is off waits six hours.
constexpr int32_t kPauseOff = 21600;
// Used in place of a negative circumference, in millimetres.
constexpr int32_t kUnsetWheelCircumference = 2222;
constexpr const char* kNotApplicable = "- not applicable -";

// The editions of the rowing build offer one machine each besides the keyboard.
bool listedInEdition(int sport, int edition, int type) {
    // Editions restrict the rowing list alone; other sports, and editions other than 1 and 2, list
    // every device.
    if (sport != kRowSport) return true;
    if (edition == 1) return type == 0 || type == 306;
    if (edition == 2) return type == 0 || type == 310;
    return true;
}

// The nibbles are masked but not shifted, so resistance is compared with 0x100 and not with 1. For
// example 0x0104 gives kind 4, no mark in noSerialPort and resistance 0x100. The top nibble is
// dropped.
struct Capabilities {
    int kind, noSerialPort, resistance;
};
Capabilities capabilitiesOf(uint16_t caps) { return {caps & 0xF, caps & 0xF0, caps & 0xF00}; }

// Fills a list that does not apply with a single entry, so index 0 still points at something.
void notApplicable(DataUpdateWriter& writer, const char* tag) { writer.AddElement(tag, "na", "label", kNotApplicable); }

void addPorts(DataUpdateWriter& writer, const std::vector<int>& ports, int portIndex, int type, Capabilities caps) {
    writer.BeginParamWithAttribute("portList", "selectedIndex", caps.noSerialPort ? 0 : portIndex);
    // Types 0 and 27 get no ports even when their capabilities do not rule them out.
    if (caps.noSerialPort == 0 && type != 0 && type != 27) {
        for (int port : ports) {
            std::string label = Printed("COM %d", port);
            writer.AddElement("port", label, "label", label);
        }
        // With no port present portIndex is 0, which is this one entry.
        if (ports.empty()) writer.AddElement("port", "no com ports found!", "label", kNotApplicable);
    } else {
        notApplicable(writer, "port");
    }
    writer.EndParam();
}

// The ergometers that keep several riders' values (Daum's) ask whose they are.
void addPersons(DataUpdateWriter& writer, const _EquipmentStruct& equipment, int type, Capabilities caps) {
    // Kind and type must both match. The stored person then serves as the index: 0 is the guest, 1
    // to 4 the numbered persons.
    bool persons = (caps.kind == 4 && type == 12) || (caps.kind == 2 && type == 114);
    writer.BeginParamWithAttribute("personList", "selectedIndex", persons ? equipment.DaumPerson : 0);
    if (persons) {
        writer.AddElement("person", "guest", "label", "Guest");
        for (int n = 1; n <= 4; ++n) writer.AddElement("person", Printed("person%d", n), "label", Printed("%d", n));
    } else {
        notApplicable(writer, "person");
    }
    writer.EndParam();
}

void addResistances(DataUpdateWriter& writer, const _GameStruct& game, int type, Capabilities caps) {
    writer.BeginParamWithAttribute("resistanceList", "selectedIndex", caps.resistance != 0 ? game.GradeType : 0);
    // Just the value 0x100 offers a choice, and the device kind then decides which one.
    if (caps.resistance != 0x100) {
        notApplicable(writer, "resistance");
    } else if (caps.kind == 4) {
        // The stored grade type is sent as the index into these entries, so their order is part of
        // its meaning and must not change.
        writer.AddElement("resistance", "autoShifting", "label", "AutoShifting");
        writer.AddElement("resistance", "buttonShifting", "label",
                          (type == 45 || type == 46 || type == 47)
                              ? "Button Shifting: bike buttons or Gameport Device"
                              : "Button Shifting: Gameport Device or Hollmar Y cable");
        writer.AddElement("resistance", "constantGrade", "label", "Constant Grade");
    } else if (caps.kind == 10) {
        writer.AddElement("resistance", "type1", "label", "Fluid Trainer (any)");
        writer.AddElement("resistance", "type2", "label", "Cyclone Wind Trainer (1.625 inch roller)");
        writer.AddElement("resistance", "type3", "label", "Cyclone Wind Trainer (1.25 inch roller)");
    } else {
        writer.AddElement("resistance", "selfSetGrade", "label", "Movantris sets the grade");
        writer.AddElement("resistance", "constantGrade", "label", "Constant Grade");
    }
    writer.EndParam();
}

}  // namespace

// Sends nothing and returns false unless the menus have started and both the game and equipment
// records exist. The ports are gathered once and then offered to each device in the list.
bool SettingsLists::SendEquipmentLists() {
    if (!context_.shell.MenusStarted()) return false;
    MV2Game* game = context_.engine.game();
    if (!game || !game->GameData || !game->EquipData) return false;
    _GameStruct& record = *game->GameData;
    _EquipmentStruct& equipment = *game->EquipData;
    EquipmentCatalog& catalog = context_.equipment;
    const int sport = context_.buildSport;
    const int edition = game->GlobalData ? game->GlobalData->OEM : 0;

    int present[16] = {};
    catalog.GetCommPorts(present);
    std::vector<int> ports;
    for (int port : present) {
        // Unused entries are 0 and come after the ports, so the first one ends the list.
        if (port <= 0) break;
        ports.push_back(port);
    }
    // The last port is the choice when the stored one is not present. With ports 1, 3 and 4, a
    // stored 3 gives index 1 and a stored 7 gives index 2.
    int portIndex = ports.empty() ? 0 : static_cast<int>(ports.size()) - 1;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i] == equipment.ComPort) portIndex = static_cast<int>(i);

    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("equipmentList");
    // The catalogue answers null past its last device, which is what ends the loop.
    for (int index = 0; const char* name = catalog.GetDeviceName(sport, index); ++index) {
        int type = catalog.GetEquipmentID(sport, index);
        // A skipped device leaves no gap, so the positions sent can differ from the catalogue's
        // index.
        if (!listedInEdition(sport, edition, type)) continue;
        const char* shortName = catalog.GetDeviceShortName(sport, index);
        // The short name serves as the item's identifier and the full name as its label.
        writer.AddItem({"equipment", "label"}, {shortName ? shortName : "", name}, true, "id");
        Capabilities caps = capabilitiesOf(catalog.GetEquipCaps(type));
        writer.BeginParams();
        addPorts(writer, ports, portIndex, type, caps);
        addPersons(writer, equipment, type, caps);
        addResistances(writer, record, type, caps);
        writer.AddParamString("grade", Printed("%3.1f", static_cast<double>(record.ConstantGrade)));
        if (caps.kind == 7) {
            // Writes the default into the game's own record, not just into the text sent. A
            // circumference of 0 is left as it is.
            if (equipment.WheelCirMM < 0) equipment.WheelCirMM = kUnsetWheelCircumference;
            writer.AddParamString("wheelCircumference", Printed("%d", equipment.WheelCirMM));
        } else {
            // Devices of another kind have no wheel to measure and send -1.
            writer.AddParamString("wheelCircumference", "-1");
        }
        writer.EndParams("equipment");
    }
    writer.EndArray();
    writer.AddArrayBool("autoClock", record.AutoStartStop);
    // There is no separate switch: a timeout of exactly 21600 seconds, 6 * 3600, means off.
    writer.AddArrayBool("pauseEnabled", record.PausedTimeout != kPauseOff);
    writer.End();
    send(writer.text());

    int current = equipment.EquipID;
    // In these editions the list holds the keyboard and one machine, so any device other than 0
    // becomes position 1. Elsewhere the stored number is itself the position.
    if (sport == kRowSport && (edition == 1 || edition == 2)) current = equipment.EquipID != 0 ? 1 : 0;
    send(FormatIntDataUpdate("currentEquipmentIndex", current));
    return true;
}

}  // namespace mv2::mainapp
