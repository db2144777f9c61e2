// The equipment page, drawn.
#include "mainapp/menus/equipment_view.h"

#include <imgui.h>

namespace mv2::menus {

namespace {

// The labels stay in the order of the entries; the choosePort(), choosePerson() and
// chooseResistance() calls below rely on it when they pass a position on.
std::vector<std::string> labelsOf(const std::vector<ListEntry>& entries) {
    std::vector<std::string> labels;
    for (const ListEntry& entry : entries) labels.push_back(entry.label);
    return labels;
}

// Draws the choices of one machine. The page's setters act on the session's current machine rather
// than on the one passed in, so the caller has to pass the current one.
void drawMachine(EquipmentPage& page, const EquipmentChoice& machine, MenuDrawer& draw) {
    int chosen = draw.choice("Port", labelsOf(machine.ports.entries), machine.ports.selected);
    // A position of 0 or more is a pick made in this frame; a negative one means nothing was
    // chosen.
    if (chosen >= 0) page.choosePort(chosen);
    chosen = draw.choice("Rider slot", labelsOf(machine.persons.entries), machine.persons.selected);
    if (chosen >= 0) page.choosePerson(chosen);
    chosen = draw.choice("Resistance", labelsOf(machine.resistances.entries), machine.resistances.selected);
    if (chosen >= 0) page.chooseResistance(chosen);
    std::string edited;
    if (draw.editText("Constant grade (%)", machine.grade, edited)) page.setGrade(ReadFloat(edited));
    // The wheel test comes first, so for a machine with -1 the field is not drawn at all.
    if (machine.wheelCircumference >= 0 &&
        draw.editText("Wheel circumference (mm)", std::to_string(machine.wheelCircumference), edited))
        page.setWheelCircumference(ReadInt(edited));
}

}  // namespace

void DrawEquipmentPage(EquipmentPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Equipment");
    if (draw.button("Done")) page.done();
    const auto machines = page.equipment();
    std::vector<std::string> labels;
    for (const EquipmentChoice& machine : machines) labels.push_back(machine.label);
    const int chosen = draw.choice("Machine", labels, page.currentEquipment());
    if (chosen >= 0) page.chooseEquipment(chosen);
    // Read again after the choice above, then checked against the list copied earlier in this
    // frame, which may be empty or shorter than the index expects.
    const int current = page.currentEquipment();
    if (current >= 0 && current < static_cast<int>(machines.size())) drawMachine(page, machines[current], draw);
    // The checkbox reports a click and does not change the value itself, so the opposite of the
    // present state is sent.
    if (draw.checkbox("Start and stop the clock automatically", page.autoClock())) page.setAutoClock(!page.autoClock());
    if (draw.checkbox("Pause when idle", page.pauseEnabled())) page.setPauseEnabled(!page.pauseEnabled());
    draw.endPage();
}

}  // namespace mv2::menus
