/*
 * Builds the machine list from the session's values and sends the rider's changes as
 * "setEquipment" requests, with separate requests for the clock and pause. The choices of port,
 * person and resistance look up the current machine afresh and check the position against that
 * machine's own list; a position outside it sends nothing.
 */
#include "mainapp/menus/equipment_page.h"

#include "mainapp/menus/page_ids.h"

namespace mv2::menus {

namespace {

// The common start of the machine's requests; a setter adds just the parameters it changes.
MenuRequest setEquipment() { return MenuRequest::Update("setEquipment"); }

// An empty list holds no index, so 0 is refused there too.
bool inList(const ParamList& list, int index) { return index >= 0 && index < static_cast<int>(list.entries.size()); }

}  // namespace

std::vector<EquipmentChoice> EquipmentPage::equipment() const {
    std::vector<EquipmentChoice> machines;
    for (const UpdateNode& item : session_.values().items("equipmentList")) {
        if (item.tag != "equipment") continue;
        EquipmentChoice machine;
        machine.id = item.attribute("id");
        machine.label = LabelOf(item);
        machine.ports = ParamListOf(item, "portList");
        machine.persons = ParamListOf(item, "personList");
        machine.resistances = ParamListOf(item, "resistanceList");
        machine.grade = ParamValue(item, "grade");
        // The fallback of -1 marks a machine without a wheel to set, and the view hides the field
        // for negative values.
        machine.wheelCircumference = ReadInt(ParamValue(item, "wheelCircumference"), -1);
        machines.push_back(std::move(machine));
    }
    return machines;
}

// Leaves out untouched when it returns false, so callers test the result before they use the
// machine.
bool EquipmentPage::current(EquipmentChoice& out) const {
    const auto machines = equipment();
    const int index = currentEquipment();
    if (index < 0 || index >= static_cast<int>(machines.size())) return false;
    out = machines[index];
    return true;
}

void EquipmentPage::chooseEquipment(int index) { session_.send(setEquipment().param("equipmentIndex", index)); }

// The port is sent by its id, whereas a person is sent by position.
void EquipmentPage::choosePort(int index) {
    EquipmentChoice machine;
    if (!current(machine) || !inList(machine.ports, index)) return;
    // "na" and "no com ports found!" leave the stored port as it is.
    session_.send(setEquipment().param("portID", machine.ports.entries[index].id));
}

void EquipmentPage::choosePerson(int index) {
    EquipmentChoice machine;
    if (!current(machine) || !inList(machine.persons, index)) return;
    session_.send(setEquipment().param("personIndex", index));
}

// Sends both the position and the id of the entry, taken from the same list so that they agree.
void EquipmentPage::chooseResistance(int index) {
    EquipmentChoice machine;
    if (!current(machine) || !inList(machine.resistances, index)) return;
    session_.send(
        setEquipment().param("resistanceIndex", index).param("resistanceID", machine.resistances.entries[index].id));
}

void EquipmentPage::setGrade(float percent) { session_.send(setEquipment().param("grade", FormatNumber(percent, 1))); }

void EquipmentPage::setWheelCircumference(int millimetres) {
    // Zero and negative sizes are dropped here, so an edit that reads as 0 sends no request.
    if (millimetres > 0) session_.send(setEquipment().param("wheelCircumference", millimetres));
}

void EquipmentPage::setAutoClock(bool on) { session_.send(MenuRequest::Update("setAutoClock").param("autoClock", on)); }

void EquipmentPage::setPauseEnabled(bool on) {
    session_.send(MenuRequest::Update("setPauseEnabled").param("pauseEnabled", on));
}

void EquipmentPage::done() { session_.goTo(kMainMenuPage); }

}  // namespace mv2::menus
